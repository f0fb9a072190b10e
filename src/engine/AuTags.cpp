/*
 * Keeps named tag values in a vector sorted by key without regard to case, so that lookup and
 * insertion use the same binary search. Keys enter through AddKey alone; SetValue silently drops a
 * value whose key is absent, which lets Assign copy between sets with different keys. SetValue
 * also asks SameTagValue first, so storing the number 5 over the text "5" changes neither the
 * value nor the flags.
 */
#include "AuTags.h"

#include <algorithm>
#include <charconv>
#include <strings.h>
#include <utility>

namespace {

bool LessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The whole number a text denotes (surrounding blanks allowed), or nothing.
bool ParseWholeNumber(const std::string& text, int32_t& value) {
    auto first = text.find_first_not_of(" \t");
    auto last = text.find_last_not_of(" \t");
    // An empty or all-blank text has no character to start from, so it must leave before the
    // pointers below are formed.
    if (first == std::string::npos) return false;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts a minus sign but no plus, so the plus is stepped over: "+7" gives 7.
    if (*begin == '+') ++begin;
    auto [ptr, error] = std::from_chars(begin, end, value);
    // Reaching the end rules out trailing characters: "12a" stops at the "a" and fails. A number
    // outside the int32_t range fails through the error code.
    return error == std::errc() && ptr == end;
}

} // namespace

bool SameTagValue(const TTagValue& a, const TTagValue& b) {
    // Two texts are compared exactly, so "7" and "07" differ although each equals the number 7.
    if (a.index() == b.index()) return a == b;
    // Unassigned equals only unassigned, not 0 or an empty text.
    if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
        return false;
    // One number, one text: equal when the text denotes that number.
    const int32_t number =
        std::holds_alternative<int32_t>(a) ? std::get<int32_t>(a) : std::get<int32_t>(b);
    const std::string& text = std::holds_alternative<std::string>(a) ? std::get<std::string>(a)
                                                                     : std::get<std::string>(b);
    int32_t parsed = 0;
    return ParseWholeNumber(text, parsed) && parsed == number;
}

// A key already present, in whatever case, keeps its spelling and value. Inserting at the lower
// bound preserves the order that Find relies on, but may move the items, so an Item pointer
// obtained earlier must not be used afterwards.
void TAuTags::AddKey(const std::string& Name, const TTagValue& Value) {
    if (Name.empty() || Find(Name)) return;
    auto position = std::lower_bound(
        FItems.begin(), FItems.end(), Name,
        [](const Item& item, const std::string& key) { return LessNoCase(item.Key, key); });
    FItems.insert(position, Item{Name, Value});
}

const TAuTags::Item* TAuTags::Find(const std::string& Name) const {
    auto position = std::lower_bound(
        FItems.begin(), FItems.end(), Name,
        [](const Item& item, const std::string& key) { return LessNoCase(item.Key, key); });
    // The lower bound is the first key not less than Name, which may be a different, later key.
    if (position == FItems.end() || strcasecmp(position->Key.c_str(), Name.c_str()) != 0)
        return nullptr;
    return &*position;
}

TAuTags::Item* TAuTags::Find(const std::string& Name) {
    return const_cast<Item*>(std::as_const(*this).Find(Name));
}

TTagValue TAuTags::GetValue(const std::string& Name) const {
    const Item* item = Find(Name);
    return item ? item->Value : TTagValue{};
}

void TAuTags::SetValue(const std::string& Name, const TTagValue& Value) {
    Item* item = Find(Name);
    if (!item || SameTagValue(item->Value, Value)) return;
    item->Value = Value;
    FIsEmpty = false;
    FIsChanged = true;
}

// Gives 0 for an unassigned value and for a text that is not wholly a number, so a caller cannot
// tell these from a stored 0.
int32_t TAuTags::AsInteger(const std::string& Name) const {
    const TTagValue value = GetValue(Name);
    if (auto* number = std::get_if<int32_t>(&value)) return *number;
    int32_t parsed = 0;
    if (auto* text = std::get_if<std::string>(&value); text && ParseWholeNumber(*text, parsed))
        return parsed;
    return 0;
}

std::string TAuTags::AsString(const std::string& Name) const {
    const TTagValue value = GetValue(Name);
    if (auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    return {};
}

// Keeps the keys and resets only their values. The set counts as changed even when it held
// nothing.
void TAuTags::Clear() {
    for (auto& item : FItems)
        item.Value = std::monostate{};
    FIsEmpty = true;
    FIsChanged = true;
}

std::string TAuTags::KeyName(int Index) const {
    if (Index < 0 || Index >= KeyCount()) return {};
    return FItems[static_cast<size_t>(Index)].Key;
}

void TAuTags::Assign(const TAuTags& Source) {
    // Clearing first would wipe the source if it were this same object.
    if (&Source == this) return;
    Clear();
    for (const auto& item : Source.FItems)
        SetValue(item.Key, item.Value);
}

bool TAuTags::IsPresentIn(int Handle) {
    return Handle != -1;
}

bool TAuTags::ReadFrom(int Handle) {
    if (Handle == -1) return false;
    Clear();
    return true;
}

bool TAuTags::WriteTo(int Handle) {
    return Handle != -1;
}
