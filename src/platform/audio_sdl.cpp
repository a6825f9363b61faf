/*
 * Plays the mixer's sound through an SDL audio device. AudioInstallPlatform only registers a
 * factory; the device is opened when an output made by it gets its Open call. From then on SDL
 * calls back on its own thread and the mixer renders straight into SDL's buffer. The mixer passed
 * to Open must therefore live until Close.
 */
#include "platform/audio_sdl.h"

#include <SDL.h>

#include <memory>
#include <string>

#include "audio/mixer.h"

namespace k4 {
namespace {

class cSdlOutput : public cAudioOutput {
 public:
  ~cSdlOutput() override { Close(); }

  bool Open(cMixer& mixer, std::string& error) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    m_bSubsystem = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &cSdlOutput::Callback;
    want.userdata = &mixer;
    // The mixer renders stereo float at any rate; SDL converts the rest.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
      // The message is fetched before Close, whose SDL calls could replace it.
      error = SDL_GetError();
      Close();
      return false;
    }
    // The device opens paused, so the mixer learns the real rate before the first callback can
    // run.
    mixer.SetRate(have.freq);
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

  void Close() override {
    if (m_device != 0) {
      SDL_CloseAudioDevice(m_device);  // waits for a running callback
      m_device = 0;
    }
    if (m_bSubsystem) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      m_bSubsystem = false;
    }
  }

  const char* Name() const override { return "sdl"; }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    auto* mixer = static_cast<cMixer*>(userdata);
    // SDL counts bytes and the mixer counts stereo frames of 8 bytes: 8192 bytes are 1024 frames.
    mixer->Render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
  }

  SDL_AudioDeviceID m_device = 0;
  bool m_bSubsystem = false;
};

}  // namespace

bool AudioInstallPlatform() {
  AudioSetOutputFactory([] { return std::unique_ptr<cAudioOutput>(new cSdlOutput()); });
  return true;
}

}  // namespace k4
