// Synthesises the demo's sound effects (16-bit mono PCM WAV, 22050 Hz) and
// writes its music: standard MIDI files, and one tune synthesised the same way
// and encoded as Ogg Vorbis. Integer synthesis only, so the samples are the
// same on every machine.
// Usage: make_demo_sounds PROJECT_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace fs = std::filesystem;

namespace {

// Builds a demo project's audio from tone and note tables held in the code. Effects are made by
// adding tones to a Synth and writing its samples as a WAV file. MIDI melodies start as note text,
// which Line turns into timed notes for WriteMidi to sort and serialise. The Ogg tune runs
// SynthLine for each voice, mixes the results into one Synth and hands the samples to WriteOgg,
// where they first become floating point. main drives all of this and remembers failed writes for
// its exit status.
constexpr int kRate = 22050;

enum class Wave { Square, Triangle, Noise };

// One tone: frequency glides linearly from f0 to f1 (Hz) over the tone, volume
// (0-100) decays linearly to `endVol` percent of the start.
struct Tone {
  int ms;
  int f0, f1;
  Wave wave;
  int vol;
  int endVol = 0;
};

// Appends sound to one growing sample buffer. Phase and noise state carry over between Add calls,
// so a tone starts at the point in the cycle where the last one stopped.
class Synth {
 public:
  void Add(const Tone& t) {
    // Truncated to whole samples: 140 ms gives 3087. A length of zero or less skips the loop, so
    // the divisions by n never see zero.
    const int n = kRate * t.ms / 1000;
    for (int i = 0; i < n; ++i) {
      const int64_t f = t.f0 + static_cast<int64_t>(t.f1 - t.f0) * i / n;
      // The 32 bits of phase span one cycle, so the step is f / kRate of 2^32 and overflow simply
      // starts the next cycle. At 440 Hz the step is about 85.7 million and wraps roughly every 50
      // samples. The shift by 32 is why f is 64-bit.
      phase_ = (phase_ + static_cast<uint32_t>((f << 32) / kRate)) & 0xffffffffu;
      int s;  // -32767 .. 32767
      switch (t.wave) {
        case Wave::Square:
          s = (phase_ & 0x80000000u) ? 32767 : -32767;
          break;
        case Wave::Triangle: {
          const int p = static_cast<int>(phase_ >> 16);  // 0..65535
          // Climbs from -32767 at p = 0 to 32767 at p = 32767, then falls from p = 32768 back to
          // -32767 at 65535, so successive cycles join without a jump.
          s = p < 32768 ? p * 2 - 32767 : (65535 - p) * 2 - 32767;
          break;
        }
        default:
          // A new random value is drawn when the top four bits of the phase change, up to 16 times
          // a cycle, so a higher frequency gives a brighter hiss.
          if ((phase_ >> 28) != lastNoiseStep_) {
            lastNoiseStep_ = phase_ >> 28;
            noise_ = noise_ * 1103515245u + 12345u;
          }
          s = static_cast<int>((noise_ >> 16) & 0xffff) - 32768;
          break;
      }
      const int env = t.vol * (100 * (n - i) + t.endVol * i) / n;  // vol% x 100
      // At vol 70 a peak of 32767 becomes 32767 * 7000 / 10000 / 3 = 7645. Dividing by 3 keeps one
      // tone within a third of full scale and leaves headroom for Mix. The product fits an int
      // while vol and endVol stay within 0 to 100.
      samples_.push_back(static_cast<int16_t>(s * env / 10000 / 3));
    }
  }
  // The length must not be negative, since the cast would turn it into a huge count. The phase
  // does not advance during silence.
  void Rest(int ms) { samples_.insert(samples_.end(), static_cast<size_t>(kRate * ms / 1000), 0); }
  // Mixes `other` into this one from sample `at` on (the sum clipped).
  void Mix(const Synth& other, size_t at) {
    // Growing first also fills any gap with silence when `at` lies past the current end.
    if (samples_.size() < at + other.samples_.size()) samples_.resize(at + other.samples_.size(), 0);
    for (size_t i = 0; i < other.samples_.size(); ++i)
      samples_[at + i] = static_cast<int16_t>(std::clamp(samples_[at + i] + other.samples_[i], -32767, 32767));
  }
  size_t Size() const { return samples_.size(); }
  const std::vector<int16_t>& Samples() const { return samples_; }
  bool Write(const fs::path& path) const {
    std::vector<uint8_t> b;
    // Writing byte by byte, lowest first, gives the little-endian order WAV needs on any host.
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t data = static_cast<uint32_t>(samples_.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte chunk header: 4 bytes for WAVE, 24 for the fmt chunk
    // and 8 for the data header make 36.
    put32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(data);
    for (int16_t s : samples_) put16(static_cast<uint16_t>(s));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
  }

 private:
  std::vector<int16_t> samples_;
  uint32_t phase_ = 0;
  uint32_t noise_ = 22222;
  // Outside the 0 to 15 range of a step, so the first noise sample draws a fresh value.
  uint32_t lastNoiseStep_ = 99;
};

// ---- MIDI ----

void PutVar(std::vector<uint8_t>& t, uint32_t v) {
  // MIDI variable-length number: groups of 7 bits, collected lowest first and emitted highest
  // first, with the top bit set on all but the last byte. 480 becomes 0x83 0x60. Five groups cover
  // 32 bits.
  uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7f;
  while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7f));
  while (n) t.push_back(buf[--n]);
}

struct Note {
  // Times are in ticks. The channel counts from 0 and must stay below 16, because it is OR-ed into
  // the status byte.
  int tick, len, ch, key, vel;
};

// Format 0, 480 ticks per quarter note; `notes` in any order.
bool WriteMidi(const fs::path& path, int bpm, const std::vector<std::pair<int, int>>& programs,
               std::vector<Note> notes, int endTick) {
  struct Ev {
    // `order` ranks events on the same tick: tempo, programs, note-offs, note-ons, end of track.
    // Note-offs go before note-ons so that a repeated key is not silenced as it starts.
    int tick, order;
    std::vector<uint8_t> bytes;
  };
  std::vector<Ev> evs;
  // Microseconds per quarter note: 140 bpm gives 428571. The event has three bytes for it, so bpm
  // must be at least 4.
  const uint32_t tempo = 60000000u / static_cast<uint32_t>(bpm);
  evs.push_back({0, 0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}});
  for (auto [ch, prog] : programs) evs.push_back({0, 1, {uint8_t(0xC0 | ch), uint8_t(prog)}});
  for (const Note& n : notes) {
    evs.push_back({n.tick + n.len, 2, {uint8_t(0x80 | n.ch), uint8_t(n.key), 0}});
    evs.push_back({n.tick, 3, {uint8_t(0x90 | n.ch), uint8_t(n.key), uint8_t(n.vel)}});
  }
  // Must come last in the track, so endTick may not lie before the last note-off.
  evs.push_back({endTick, 4, {0xFF, 0x2F, 0x00}});
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<uint8_t> trk;
  int last = 0;
  for (const Ev& e : evs) {
    // Events store the distance from the previous one. The sort keeps this from going negative,
    // which the unsigned cast relies on.
    PutVar(trk, static_cast<uint32_t>(e.tick - last));
    last = e.tick;
    trk.insert(trk.end(), e.bytes.begin(), e.bytes.end());
  }
  // The header's last two bytes, 0x01E0, are the 480 ticks per quarter note that Line's tick
  // lengths assume. MIDI numbers are big-endian, unlike those in the WAV header.
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const uint32_t len = static_cast<uint32_t>(trk.size());
  f.insert(f.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
  f.insert(f.end(), trk.begin(), trk.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return static_cast<bool>(out);
}

// A melody line in note names: "C5 q" style tokens "<key><octave>:<eighths>" or
// "-:<eighths>" for a rest, starting at tick 0 on the channel.
std::vector<Note> Line(const std::string& text, int ch, int vel) {
  std::vector<Note> out;
  int tick = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t end = text.find(' ', i);
    const std::string tok = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? text.size() : end;
    const size_t colon = tok.find(':');
    const int eighths = std::stoi(tok.substr(colon + 1));
    const int len = eighths * 240;
    if (tok[0] != '-') {
      // Semitones above C. Octave numbers change at C, so A and B sit at the top with 9 and 11.
      // Note names must be capitals from A to G.
      static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
      int key = semis[tok[0] - 'A'];
      size_t p = 1;
      if (tok[p] == '#') ++key, ++p;
      const int octave = tok[p] - '0';
      // Releasing 20 ticks early separates repeated notes, while `tick` still advances by the full
      // length. A4 gives 12 * 5 + 9 = key 69.
      out.push_back({tick, len - 20, ch, 12 * (octave + 1) + key, vel});
    }
    tick += len;
  }
  return out;
}

// ---- Ogg Vorbis ----

// Encodes mono 16-bit samples at kRate as an Ogg Vorbis file (quality 0.3,
// a fixed stream serial number so that the same samples give the same file).
bool WriteOgg(const fs::path& path, const std::vector<int16_t>& samples) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "Castle");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x4b345f31);
  std::ofstream out(path, std::ios::binary);
  auto writePage = [&](const ogg_page& og) {
    out.write(reinterpret_cast<const char*>(og.header), og.header_len);
    out.write(reinterpret_cast<const char*>(og.body), og.body_len);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  while (ogg_stream_flush(&os, &og) != 0) writePage(og);

  // Feed the samples in blocks, then the end of stream; write pages as they fill.
  constexpr size_t kBlock = 1024;
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min(kBlock, samples.size() - pos);
    if (n == 0) {
      // A count of zero tells the encoder that the input has ended. With no samples at all this
      // happens on the first pass.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) buf[0][i] = static_cast<float>(samples[pos + i]) / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    }
    // One chunk of input may yield no block or several, so each stage is drained before more
    // samples go in.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {  // everything flushed but no end page yet
      while (ogg_stream_flush(&os, &og) != 0) writePage(og);
      // Guarantees that the loop ends once the input is used up.
      eos = true;
    }
  }
  // Torn down in reverse order of setup; vorbis_info goes last because the encoder state refers to
  // it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return static_cast<bool>(out);
}

// A melody in the notation of Line below, synthesised on one wave: each token
// "<key><octave>:<eighths>" or "-:<eighths>", one eighth = `eighthMs`.
Synth SynthLine(const std::string& text, Wave wave, int vol, int eighthMs) {
  static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  // Equal-tempered frequencies of octave 4 (C4 .. B4) in Hz x 100.
  static const int kOct4[12] = {26163, 27718, 29366, 31113, 32963, 34923,
                                36999, 39200, 41530, 44000, 46616, 49388};
  Synth s;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t end = text.find(' ', i);
    const std::string tok = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? text.size() : end;
    const int ms = std::stoi(tok.substr(tok.find(':') + 1)) * eighthMs;
    if (tok[0] == '-') {
      s.Rest(ms);
      continue;
    }
    int key = semis[tok[0] - 'A'];
    size_t p = 1;
    if (tok[p] == '#') ++key, ++p;
    const int octave = tok[p] - '0';
    // Working in hundredths of a hertz delays rounding until after the octave shift: C5 is 26163 *
    // 2 = 52326, so 523 Hz.
    int f100 = kOct4[key % 12];
    for (int o = 4; o < octave; ++o) f100 *= 2;
    for (int o = octave; o < 4; ++o) f100 /= 2;
    const int f = f100 / 100;
    // The last 15 ms of each note are silent, so repeated notes are heard apart.
    s.Add({ms - 15, f, f, wave, vol, 30});
    s.Rest(15);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_sounds PROJECT_DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir / "wave");
  fs::create_directories(dir / "bgm");
  bool ok = true;
  // A failed save is reported and recorded, and the remaining files are still attempted.
  auto save = [&](const Synth& s, const char* name) {
    if (!s.Write(dir / "wave" / name)) {
      std::fprintf(stderr, "make_demo_sounds: could not write %s\n", name);
      ok = false;
    }
  };
  using W = Wave;
  { Synth s; s.Add({140, 300, 900, W::Square, 70, 10}); save(s, "Jump.wav"); }
  { Synth s; s.Add({120, 2000, 400, W::Noise, 90, 0}); save(s, "Hit.wav"); }
  { Synth s; s.Add({60, 1320, 1320, W::Square, 60, 50}); s.Add({160, 1760, 1760, W::Square, 60, 0}); save(s, "PickUp.wav"); }
  { Synth s; s.Add({40, 1200, 1200, W::Square, 50, 20}); save(s, "Cursor.wav"); }
  { Synth s; s.Add({60, 880, 880, W::Square, 60, 60}); s.Add({120, 1320, 1320, W::Square, 60, 0}); save(s, "Decide.wav"); }
  { Synth s; s.Add({60, 660, 660, W::Square, 60, 60}); s.Add({120, 440, 440, W::Square, 60, 0}); save(s, "Cancel.wav"); }
  { Synth s; s.Add({250, 110, 110, W::Square, 70, 40}); save(s, "Buzzer.wav"); }
  {
    Synth s;
    s.Add({120, 990, 990, W::Triangle, 80, 80});
    s.Rest(60);
    s.Add({700, 880, 110, W::Triangle, 80, 0});
    save(s, "Death.wav");
  }
  {
    Synth s;
    const int notes[] = {523, 659, 784, 1047};
    for (int f : notes) s.Add({110, f, f, W::Square, 60, 40});
    s.Add({500, 1047, 1047, W::Triangle, 80, 0});
    save(s, "Clear.wav");
  }

  // Stage tune: a bright melody on a square lead over a walking bass, 8 bars.
  {
    std::vector<Note> notes = Line(
        "E5:2 G5:2 A5:2 G5:1 E5:1 D5:2 E5:2 C5:4 "
        "E5:2 G5:2 A5:2 C6:2 B5:4 G5:4 "
        "A5:2 G5:2 E5:2 D5:1 C5:1 D5:2 E5:2 G5:4 "
        "E5:2 D5:2 C5:2 D5:2 C5:8",
        0, 96);
    const auto bass = Line(
        "C3:2 G3:2 C3:2 G3:2 A2:2 E3:2 A2:2 E3:2 F2:2 C3:2 F2:2 C3:2 G2:2 D3:2 G2:2 D3:2 "
        "C3:2 G3:2 C3:2 G3:2 A2:2 E3:2 A2:2 E3:2 F2:2 C3:2 G2:2 B2:2 C3:4 G2:4",
        1, 80);
    notes.insert(notes.end(), bass.begin(), bass.end());
    // 8 bars of 4 quarters at 480 ticks make 15360, matching the 64 eighths of 240 ticks in each
    // voice.
    ok &= WriteMidi(dir / "bgm" / "Stage.mid", 140, {{0, 80}, {1, 33}}, notes, 8 * 4 * 480);
  }
  // Title tune: slow chords.
  {
    std::vector<Note> notes;
    // C major, A minor, F major and G major triads as MIDI keys, one bar of 1920 ticks each.
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int bar = 0; bar < 4; ++bar)
      for (int k = 0; k < 3; ++k) notes.push_back({bar * 1920, 1900, 0, chords[bar][k], 70});
    const auto top = Line("G5:4 E5:4 E5:4 C5:4 C5:4 A4:4 B4:4 D5:4", 1, 90);
    notes.insert(notes.end(), top.begin(), top.end());
    ok &= WriteMidi(dir / "bgm" / "Title.mid", 90, {{0, 89}, {1, 73}}, notes, 4 * 1920);
  }
  // Castle tune (Ogg): a minor march, triangle lead over a square bass, with a
  // noise snare on the off beats; 8 bars at 150 bpm, twice.
  {
    const std::string lead =
        "A4:2 C5:2 E5:2 A5:2 G5:2 E5:2 C5:4 F5:2 E5:2 D5:2 C5:2 B4:4 E5:4 "
        "A4:2 C5:2 E5:2 A5:2 B5:2 A5:2 G5:4 F5:2 E5:2 D5:2 B4:2 A4:8";
    const std::string bass =
        "A2:2 E3:2 A2:2 E3:2 C3:2 G3:2 C3:2 G3:2 D3:2 A3:2 D3:2 A3:2 E3:2 B3:2 E3:2 B3:2 "
        "A2:2 E3:2 A2:2 E3:2 G2:2 D3:2 G2:2 D3:2 F2:2 C3:2 E2:2 B2:2 A2:4 E2:4";
    constexpr int kEighth = 200;  // 150 bpm
    Synth song;
    for (int round = 0; round < 2; ++round) {
      // The current end of the song, so the second round is appended after the first.
      const size_t at = song.Size();
      Synth part = SynthLine(lead, W::Triangle, 70, kEighth);
      part.Mix(SynthLine(bass, W::Square, 30, kEighth), 0);
      for (int beat = 0; beat < 32; ++beat) {
        // A fresh Synth restarts the noise from the same seed, so the snare hits are identical.
        Synth snare;
        snare.Add({60, 3000, 1500, W::Noise, 25, 0});
        part.Mix(snare, static_cast<size_t>((beat * 2 + 1) * kRate / 1000 * kEighth));
      }
      song.Mix(part, at);
    }
    if (!WriteOgg(dir / "bgm" / "Castle.ogg", song.Samples())) {
      std::fprintf(stderr, "make_demo_sounds: could not write Castle.ogg\n");
      ok = false;
    }
  }
  if (!ok) return 1;
  return 0;
}
