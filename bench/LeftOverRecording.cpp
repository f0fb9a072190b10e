// Leaves a recording as a recorder killed in the middle of it would: `megabytes` of MP3 frames at
// 192 kbit/s (a minute of tone over and over), cut in the middle of a frame, and its journal entry
// under the XDG state folder, naming a process that no longer runs. For the start-up repair's
// benchmarks.
//   left_over_recording FILE MEGABYTES
#include "RecoveryJournal.h"
#include "ToneFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: left_over_recording FILE MEGABYTES\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::string path = argv[1];
    const uint64_t wanted = std::stoull(argv[2]) * 1000 * 1000;
    const std::string minute = path + ".minute";
    if (const std::string error = EncodeToneFile(minute, 60.0, 2, mbr192, mmStereo);
        !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string frames;
    {
        std::ifstream in(minute, std::ios::binary);
        frames.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::remove(minute.c_str());
    frames.resize(frames.size() - 128); // its closing block: a cut recording has none
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        uint64_t written = 0;
        while (written + frames.size() < wanted) {
            out.write(frames.data(), std::streamsize(frames.size()));
            written += frames.size();
        }
        out.write(frames.data(), std::streamsize(frames.size() / 2)); // cut in a frame
    }
    TRecoveryJournal journal;
    const QString entry = journal.Open(QString::fromStdString(path));
    if (entry.isEmpty()) {
        std::fprintf(stderr, "the journal could not be written in %s\n",
                     qPrintable(journal.Folder()));
        return 1;
    }
    QFile file(journal.Folder() + "/" + entry);
    file.open(QIODevice::ReadOnly);
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    object["pid"] = QStringLiteral("2147483646"); // gone
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(object).toJson());
    return 0;
}
