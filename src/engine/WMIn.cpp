/*
 * Decodes an audio file through the media reader and hands its samples, size and tags to the base
 * source class. OpenFile opens the reader on an outside stream or on its own file stream;
 * DoGetData and DoSeek then use that reader until CloseFile. FOpenLock guards opening and closing,
 * and FOpenCount rises only once an open is complete. The format settings take effect at an open,
 * hence the setters' Reopen.
 */
#include "WMIn.h"

#include "AuException.h"

#include <cmath>

int32_t ChannelRequest(TChannelsNumber choice) {
    switch (choice) {
    case cnMaxAvailable:
        return -1;
    case cn5dot1:
        return 6;
    case cn7dot1:
        return 8;
    default:
        return 0;
    }
}

TWMIn::TWMIn(std::string name) : TAuTaggedFileIn(std::move(name)) {}

TWMIn::~TWMIn() {
    // A base destructor could no longer reach this override.
    CloseFile();
}

void TWMIn::Reopen() {
    if (FOpenCount > 0) {
        CloseFile();
        OpenFile();
    }
}

void TWMIn::SetHighPrecision(bool v) {
    if (Active() || FChannelChoice != cnMonoOrStereo) return;
    FWantHighPrecision = v;
    Reopen();
}

void TWMIn::SetOutputChannels(TChannelsNumber v) {
    if (Active()) return;
    // Going back to cnMonoOrStereo leaves the flag on; only then can SetHighPrecision clear it.
    if (v != cnMonoOrStereo) FWantHighPrecision = true;
    FChannelChoice = v;
    Reopen();
}

void TWMIn::OpenFile() {
    std::lock_guard lock(FOpenLock);
    if (FOpenCount > 0) return;
    if (!FOutsideStream && FFileName.empty()) throw EAuException("File name is not assigned");
    if (!FOutsideStream) {
        FOwnStream = std::make_unique<TAuFileStream>(
            FFileName, TAuFileStream::fmOpenRead | TAuFileStream::fmShareDenyWrite);
        FSourceStream = FOwnStream.get();
    }
    WMReaderOpen(FReader, FSourceStream, FWantHighPrecision, ChannelRequest(FChannelChoice));
    FAudioFound = FReader.HasAudio;
    if (!FReader.Reader) {
        // Nothing could read it: the file counts as closed, so it is closed.
        ReleaseOwnStream();
        return;
    }
    if (FReader.IsProtected) throw EAuException("File is protected");
    FDuration = WMReaderDuration(FReader);
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    WMReaderFormat(FReader, channels, bits, rate);
    FChannels = channels;
    FBitsPerSample = bits;
    FSampleRate = rate;
    // Hundredths of a second to frames: 2000 at 44100 Hz gives 20.0 * 44100 = 882000.
    FFrameCount = static_cast<int64_t>(FDuration / 100.0 * FSampleRate);
    SetSize(FFrameCount * FChannels * (FBitsPerSample / 8));
    FCanSeek = true;
    FTagV2.SetArtist(WMReaderAttribute(FReader, "Author"));
    FTagV2.SetTitle(WMReaderAttribute(FReader, "Title"));
    FTagV2.SetAlbum(WMReaderAttribute(FReader, "WM/AlbumTitle"));
    FTagV2.SetGenre(WMReaderAttribute(FReader, "WM/Genre"));
    FTagV2.SetTrack(WMReaderAttribute(FReader, "WM/Track"));
    FTagV2.SetYear(WMReaderAttribute(FReader, "WM/Year"));
    FTagV2.SetComment(WMReaderAttribute(FReader, "Copyright"));
    ++FOpenCount;
}

void TWMIn::CloseFile() {
    std::lock_guard lock(FOpenLock);
    if (FOpenCount > 0) {
        // The reader goes before the stream it was opened on.
        WMReaderClose(FReader);
        FOpenCount = 0;
        if (!FOutsideStream) {
            ReleaseOwnStream();
        } else if (FSourceStream) {
            FSourceStream->Seek(0, TAuFileStream::soBeginning);
        }
    }
}

void TWMIn::DoGetData(void*& Buffer, uint32_t& Bytes) {
    const int64_t size = Size();
    // Trims the last block: with 1000 bytes left, a request for 4096 becomes 1000.
    if (size > 0 && size - DeliveredBytes() < Bytes)
        Bytes = static_cast<uint32_t>(size - DeliveredBytes());
    WMReaderRead(FReader, Buffer, Bytes);
}

bool TWMIn::DoSeek(int64_t SampleNum) {
    if (!Active() || FFrameCount == 0) return false;
    // The reader seeks by time: frame 441000 of 882000 in a file of 2000 hundredths becomes 1000.
    WMReaderSeek(FReader, static_cast<uint32_t>(
                              std::nearbyint(double(SampleNum) / double(FFrameCount) * FDuration)));
    return true;
}
