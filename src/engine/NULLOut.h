#pragma once

#include "AuOutput.h"

// A sink that pulls blocks from its input and throws them away: it keeps the capture chain, and
// with it the level meter, alive while nothing is recorded.
class TNULLOut : public TAuOutput {
public:
    static constexpr uint32_t BlockSize = 16384;

    explicit TNULLOut(std::string name = {});
    ~TNULLOut() override;

protected:
    void StartOutput() override;
    bool OutputStep(bool Abort) override;
    void EndOutput() override;
};
