#pragma once

#include "DSoundCapture.h"

// The sound server's capture system. Devices are listed as the default input first (all-zero
// identifier), then every source of the server, monitors included (they record what the computer
// plays), by description. A source's identifier is derived from its name, so it stays the same
// across runs and reconnections.
//
// Result codes: no server, DSERR_NODRIVER; an identifier whose source no longer exists,
// DSERR_INVALIDPARAM; a stream the server refuses, DSERR_ALLOCATED; a format the server cannot
// take, DSERR_BADFORMAT.
ICaptureSystem& PulseCaptureSystem();

// What the computer plays: the monitor of the server's default output, followed to the next
// default output whenever it changes. Without a default output it delivers nothing until one
// comes; it is never lost.
std::unique_ptr<ICaptureDevice> CreatePulsePlaybackCapture();

TCaptureDeviceId CaptureDeviceIdOf(const std::string& sourceName);
