#include "DurationMeasurer.h"

#include "PostToGui.h"
#include "WMIn.h"

#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <mutex>

TMp3properties GetMp3Properties(TMP3In& reader, const QString& fileName) {
    TMp3properties properties;
    try {
        reader.SetFileName(fileName.toStdString());
        if (reader.Valid()) {
            properties.Size = reader.Size();
            properties.Duration = DurationText(reader.TotalTime());
        }
    } catch (...) {
    }
    reader.SetFileName({}); // the file is released
    return properties;
}

struct TDurationMeasurer::TShared {
    std::mutex Lock;
    std::deque<TQuestion> Questions;
    std::deque<std::function<void()>> Works;
    std::vector<TAnswer> Answers; // measured, not handed over yet
    bool Posted = false;          // a hand-over is on its way to the receiver
    bool Stopping = false;
    QObject* Receiver = nullptr; // none once the measurer is gone
    size_t InFlight = 0;         // being measured
    int Runners = 0, MaxRunners = 1;
    // The receiver's thread only.
    std::function<void(std::vector<TAnswer>)> Answered;

    // On the receiver's thread: what was measured since the last hand-over.
    void HandOver() {
        std::vector<TAnswer> answers;
        {
            std::lock_guard lock(Lock);
            answers.swap(Answers);
            Posted = false;
        }
        if (!answers.empty() && Answered) Answered(std::move(answers));
    }
};

namespace {

// One thread's work: files to measure, then the other work, until none is left.
void Runner(const std::shared_ptr<TDurationMeasurer::TShared>& shared) {
    TMP3In reader("DurationMeasurer");
    for (;;) {
        TDurationMeasurer::TQuestion question;
        std::function<void()> work;
        {
            std::lock_guard lock(shared->Lock);
            // Stopping drops the files still to measure, never the writes queued behind them.
            if (shared->Works.empty() && (shared->Stopping || shared->Questions.empty())) {
                --shared->Runners;
                return;
            }
            if (!shared->Stopping && !shared->Questions.empty()) {
                question = std::move(shared->Questions.front());
                shared->Questions.pop_front();
                ++shared->InFlight;
            } else {
                work = std::move(shared->Works.front());
                shared->Works.pop_front();
            }
        }
        if (work) {
            work();
            continue;
        }
        TDurationMeasurer::TAnswer answer{question, GetMp3Properties(reader, question.Path)};
        std::lock_guard lock(shared->Lock);
        --shared->InFlight;
        shared->Answers.push_back(std::move(answer));
        // One hand-over at a time: the answers gathered until it runs go with it.
        if (shared->Posted || !shared->Receiver) continue;
        shared->Posted = true;
        PostToGui(shared->Receiver, [shared] { shared->HandOver(); });
    }
}

} // namespace

TDurationMeasurer::TDurationMeasurer(QObject* receiver,
                                     std::function<void(std::vector<TAnswer>)> answered)
    : FShared(std::make_shared<TShared>()), FPool(new QThreadPool) {
    FShared->Receiver = receiver;
    FShared->Answered = std::move(answered);
    FShared->MaxRunners = std::max(1, QThread::idealThreadCount() - 1);
    FPool->setMaxThreadCount(FShared->MaxRunners);
}

TDurationMeasurer::~TDurationMeasurer() {
    {
        std::lock_guard lock(FShared->Lock);
        FShared->Stopping = true;
        FShared->Questions.clear();
        FShared->Receiver = nullptr;
    }
    FShared->Answered = nullptr;
    // A file on a disk that hangs keeps its thread: the pool is left to it rather than waited
    // for (the threads hold what they use).
    if (FPool->waitForDone(2000)) delete FPool;
}

void TDurationMeasurer::Measure(std::vector<TQuestion> files) {
    {
        std::lock_guard lock(FShared->Lock);
        FShared->Questions.assign(std::make_move_iterator(files.begin()),
                                  std::make_move_iterator(files.end()));
    }
    StartRunners();
}

void TDurationMeasurer::Run(std::function<void()> work) {
    {
        std::lock_guard lock(FShared->Lock);
        FShared->Works.push_back(std::move(work));
    }
    StartRunners();
}

size_t TDurationMeasurer::Waiting() const {
    std::lock_guard lock(FShared->Lock);
    return FShared->Questions.size() + FShared->InFlight + FShared->Answers.size();
}

void TDurationMeasurer::StartRunners() {
    std::lock_guard lock(FShared->Lock);
    const size_t work = FShared->Questions.size() + FShared->Works.size();
    while (FShared->Runners < FShared->MaxRunners && size_t(FShared->Runners) < work) {
        ++FShared->Runners;
        FPool->start([shared = FShared] { Runner(shared); });
    }
}
