#pragma once

#include "PngObject.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIODevice;

// One entry of a picture list: a picture and a name kept with it.
class TSpiPng {
public:
    TSpiPng() = default;
    // Copies a picture (name left empty) or an entry (picture and name); nullptr empties.
    void AssignFrom(const TPNGObject* source);
    void AssignFrom(const TSpiPng* source);
    // One entry of the stored form: the PNG datastream, a 32-bit name length, the name.
    void ReadFromStream(QIODevice& stream);
    void WriteToStream(QIODevice& stream) const;

    std::string Name;
    TPNGObject Png;
};

// The ordered list of pictures a window's skin controls draw from, by zero-based index.
//
// Stored form (SaveToStream, SaveToFile): the tag 0x00110262, the count, then each entry. Loading
// raises std::runtime_error "Format de fichier invalide" for another tag (the list stays empty),
// and EInvalidGraphic for malformed pictures (entries read before stay).
class TSpiPngListe : public QObject {
public:
    static constexpr uint32_t FormatTag = 0x00110262;

    explicit TSpiPngListe(QObject* parent = nullptr);
    ~TSpiPngListe() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0..Count-1.
    TSpiPng* Items(int index) const;
    // Picture of an entry, nullptr when there is none: what controls draw from.
    const TPNGObject* Png(int index) const;
    int Add(const TSpiPng* source);
    int Add(const TPNGObject* source);
    void Clear();
    // nullptr clears; another list is copied picture by picture.
    void Assign(const TSpiPngListe* source);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void Changed();

    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    std::function<void(TSpiPngListe* Sender)> OnChange;

private:
    int Append(std::unique_ptr<TSpiPng> entry);

    int FUpdateCount = 0;
    std::vector<std::unique_ptr<TSpiPng>> FItems;
};
