#pragma once
// The two production forms of the status view: the window, and the headless view that
// reports on standard error and takes SIGINT as the cancel button.

#include "status_view.h"

#include <memory>

// The window `MainForm`. When DEVODIV_WINDOW_PNG names a file, the window leaves a picture
// of itself there each time it changes.
std::unique_ptr<StatusView> makeStatusWindow();

std::unique_ptr<StatusView> makeHeadlessView();
