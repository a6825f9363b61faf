// The SDL audio device as the output of the mixer.
#pragma once

namespace k4 {

// Makes DS_Init open the SDL audio device (44.1 kHz stereo float asked for,
// whatever rate the device gives is used). When no device opens, DS_Init logs
// one line and runs with the silent output. Call before DS_Init / AudioStartup.
bool AudioInstallPlatform();

}  // namespace k4
