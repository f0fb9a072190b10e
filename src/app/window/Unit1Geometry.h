#pragma once

// The main window's sizes, in pixels.
constexpr int ClientWidth = 524;
constexpr int ClientHeight = 323; // the height the window opens with; the user may change it
constexpr int TopBand = 104;
