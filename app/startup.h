// Program start-up and shutdown.
#pragma once

// Runs the game; returns the process exit code.
int drovekMain();
