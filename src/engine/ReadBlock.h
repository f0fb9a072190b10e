#pragma once

#include <cstdint>

class TAuInput;

// One GetData of at most Count bytes, copied to Dest. Returns the bytes copied.
uint32_t ReadOnce(TAuInput* Input, void* Dest, uint32_t Count);
// Fills Dest with up to Count bytes by repeated ReadOnce calls. EndReached is true exactly when
// the last call returned 0 (and when Count is 0, where no call is made).
uint32_t ReadBlock(TAuInput* Input, void* Dest, uint32_t Count, bool& EndReached);
