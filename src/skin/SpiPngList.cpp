/*
 * Keeps an ordered list of named pictures and stores it in a binary form. Entries are added as
 * copies through Append, which calls OnChange unless a BeginUpdate bracket is open; brackets nest,
 * and the notice waits for the outermost EndUpdate. Loading empties the list, checks the tag, then
 * reads each entry into a scratch one and adds a copy. Reading must follow the writing order
 * exactly: tag, count, then picture, name length and name for each entry.
 */
#include "SpiPngList.h"

#include <QFile>
#include <QIODevice>

#include <stdexcept>

namespace {

// Writes the least significant byte first, whatever the machine: 0x00110262 is stored as 62 02 11
// 00.
void WriteUint32(QIODevice& stream, uint32_t value) {
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    if (stream.write(bytes, 4) != 4) throw std::runtime_error(stream.errorString().toStdString());
}

// A missing or short read leaves the value 0, as reading past the end of a stream does.
uint32_t ReadUint32(QIODevice& stream) {
    unsigned char bytes[4] = {};
    stream.read(reinterpret_cast<char*>(bytes), 4);
    // Each byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
    // reach the sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Ends a bracket of BeginUpdate even when what it brackets raises.
struct UpdateBracket {
    explicit UpdateBracket(TSpiPngListe& list) : list(list) { list.BeginUpdate(); }
    // Closing the outermost bracket calls OnChange from a destructor, so a handler must not let an
    // exception out.
    ~UpdateBracket() { list.EndUpdate(); }
    TSpiPngListe& list;
};

} // namespace

void TSpiPng::AssignFrom(const TPNGObject* source) {
    Png.Assign(source);
    Name.clear();
}

void TSpiPng::AssignFrom(const TSpiPng* source) {
    if (!source) {
        // The cast picks the picture overload; a bare nullptr would fit both equally.
        AssignFrom(static_cast<const TPNGObject*>(nullptr));
        return;
    }
    Png.Assign(&source->Png);
    Name = source->Name;
}

void TSpiPng::ReadFromStream(QIODevice& stream) {
    Png.LoadFromStream(stream);
    // Taken as signed, so 0xFFFFFFFF becomes -1 and counts as no name.
    const auto length = static_cast<int32_t>(ReadUint32(stream));
    if (length < 1) {
        Name.clear();
        return;
    }
    // A length no name comes near is a damaged file, not a reason to take gigabytes of memory.
    constexpr int32_t LongestName = 1 << 20;
    if (length > LongestName) throw std::runtime_error("Format de fichier invalide");
    // A name cut short by the end of the stream keeps spaces where its bytes are missing.
    Name.assign(size_t(length), ' ');
    const QByteArray bytes = stream.read(length);
    std::copy(bytes.begin(), bytes.end(), Name.begin());
}

void TSpiPng::WriteToStream(QIODevice& stream) const {
    Png.SaveToStream(stream);
    WriteUint32(stream, static_cast<uint32_t>(Name.size()));
    if (!Name.empty() && stream.write(Name.data(), qint64(Name.size())) != qint64(Name.size()))
        throw std::runtime_error(stream.errorString().toStdString());
}

TSpiPngListe::TSpiPngListe(QObject* parent) : QObject(parent) {}

TSpiPngListe::~TSpiPngListe() {
    // Clear would otherwise call the handler with a list that is being destroyed.
    OnChange = nullptr;
    Clear();
}

// Entries sit behind unique_ptr, so a returned pointer stays good when later additions grow the
// vector, but not after Clear.
TSpiPng* TSpiPngListe::Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return FItems[size_t(index)].get();
}

const TPNGObject* TSpiPngListe::Png(int index) const {
    const TSpiPng* item = Items(index);
    return item ? &item->Png : nullptr;
}

int TSpiPngListe::Append(std::unique_ptr<TSpiPng> entry) {
    FItems.push_back(std::move(entry));
    Changed();
    return Count() - 1;
}

int TSpiPngListe::Add(const TSpiPng* source) {
    auto entry = std::make_unique<TSpiPng>();
    entry->AssignFrom(source);
    return Append(std::move(entry));
}

int TSpiPngListe::Add(const TPNGObject* source) {
    auto entry = std::make_unique<TSpiPng>();
    entry->AssignFrom(source);
    return Append(std::move(entry));
}

void TSpiPngListe::Clear() {
    {
        UpdateBracket bracket(*this);
        FItems.clear();
    }
    Changed();
}

void TSpiPngListe::Assign(const TSpiPngListe* source) {
    if (!source) {
        Clear();
        return;
    }
    // Clear and each Add stay silent inside the bracket; the notice comes when it closes.
    UpdateBracket bracket(*this);
    Clear();
    for (int i = 0; i < source->Count(); ++i)
        Add(source->Items(i));
}

void TSpiPngListe::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
}

void TSpiPngListe::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TSpiPngListe::LoadFromStream(QIODevice& stream) {
    TSpiPng scratch;
    Clear();
    // Loading starts at the beginning of the device, wherever it stood, so the device must be able
    // to seek.
    stream.seek(0);
    if (ReadUint32(stream) != FormatTag) throw std::runtime_error("Format de fichier invalide");
    const uint32_t count = ReadUint32(stream);
    for (uint32_t i = 0; i < count; ++i) {
        scratch.ReadFromStream(stream);
        Add(&scratch);
    }
}

void TSpiPngListe::SaveToStream(QIODevice& stream) const {
    stream.seek(0);
    WriteUint32(stream, FormatTag);
    WriteUint32(stream, static_cast<uint32_t>(Count()));
    for (const auto& item : FItems)
        item->WriteToStream(stream);
}

void TSpiPngListe::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    // With no bracket open, LoadFromStream gives a notice for each entry added; here one comes at
    // the end, also when loading raises.
    UpdateBracket bracket(*this);
    LoadFromStream(file);
}

void TSpiPngListe::SaveToFile(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    SaveToStream(file);
    // QFile buffers its writes, so a full disk may show only here; left to the file's closing, the
    // error would go unreported.
    if (!file.flush()) throw std::runtime_error(file.errorString().toStdString());
}
