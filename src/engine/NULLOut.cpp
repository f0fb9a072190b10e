/*
 * Drives an input without keeping its data: starting initialises it, each step requests one block,
 * and ending flushes it.
 */
#include "NULLOut.h"

#include "AuException.h"

TNULLOut::TNULLOut(std::string name) : TAuOutput(std::move(name)) {}

TNULLOut::~TNULLOut() {
    // Called here, while this class's overrides can still be reached.
    ShutdownWorker();
}

void TNULLOut::StartOutput() {
    TAuInput* input = Input();
    if (!input) throw EAuException("Input is not assigned.");
    input->Init();
}

bool TNULLOut::OutputStep(bool Abort) {
    if (Abort || !Prepared()) return false;
    void* buffer = nullptr;
    uint32_t bytes = BlockSize;
    Input()->GetData(buffer, bytes);
    return bytes > 0;
}

void TNULLOut::EndOutput() {
    if (TAuInput* input = Input()) input->Flush();
}
