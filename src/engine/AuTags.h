#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A tag value: unassigned, a whole number or a text. Texts are UTF-8 throughout; the narrow and
// wide texts of the tag formats differ only in how they are read (AsString, AsWideString).
using TTagValue = std::variant<std::monostate, int32_t, std::string>;

// A fixed set of named tag values. Each subclass adds its keys when it is created; values can be
// stored under existing keys only. Keys are kept sorted and compared without regard to case.
class TAuTags {
public:
    TAuTags() = default;
    virtual ~TAuTags() = default;
    TAuTags(const TAuTags&) = delete;
    TAuTags& operator=(const TAuTags&) = delete;

    TTagValue GetValue(const std::string& Name) const;
    void SetValue(const std::string& Name, const TTagValue& Value);
    int32_t AsInteger(const std::string& Name) const;
    std::string AsString(const std::string& Name) const;
    // Texts are UTF-8 whatever their kind, so the wide reading is the same text.
    std::string AsWideString(const std::string& Name) const { return AsString(Name); }
    void Clear();

    int KeyCount() const { return static_cast<int>(FItems.size()); }
    std::string KeyName(int Index) const;

    // Clears this object, then takes every value of Source whose key exists here.
    void Assign(const TAuTags& Source);
    void AssignTo(TAuTags& Dest) const { Dest.Assign(*this); }

    bool IsEmpty() const { return FIsEmpty; }
    bool IsChanged() const { return FIsChanged; }

    // Operations on a tag inside an open file (a file descriptor). The base only checks the
    // handle; ReadFrom also clears the values. The recorder calls none of them.
    virtual bool IsPresentIn(int Handle);
    virtual bool ReadFrom(int Handle);
    virtual bool WriteTo(int Handle);

protected:
    void AddKey(const std::string& Name, const TTagValue& Value = {});

private:
    struct Item {
        std::string Key;
        TTagValue Value;
    };
    const Item* Find(const std::string& Name) const;
    Item* Find(const std::string& Name);

    std::vector<Item> FItems; // sorted by key, case-insensitively
    bool FIsEmpty = true;
    bool FIsChanged = false;
};

// Whether two tag values are the same, comparing a number and a text by what the text denotes.
bool SameTagValue(const TTagValue& a, const TTagValue& b);
