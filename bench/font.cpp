// A 20-line window of Japanese text drawn by the medium font (16 × 16 cells) on
// the software back end at 32 bits, with the glyph caches and without them
// (every glyph rasterised each time). The caches exist to make repeated text
// cheap: expect the cached window several times faster.
#include <benchmark/benchmark.h>

#include <string>

#include "base/sjis.h"
#include "gfx/dd.h"
#include "gfx/font.h"

using namespace k4;

namespace {

struct cEngineOnce {
  Font cached, direct;
  std::string window;
  cEngineOnce() {
    DDInit(false, nullptr, 640, 480, 32, false, true, 1, 60, false, nullptr, nullptr, 0);
    DDSetTransmit(0xFF, 0x00, 0xFF);
    for (int i = 0; i < 256; ++i) g_aPalette[i] = PALETTEENTRY{static_cast<uint8_t>(i), 255, static_cast<uint8_t>(255 - i), 0};
    const char* face = SJ("ＭＳ ゴシック");
    cached.Init(face, 8, 16, 16, 16, 255, nullptr, 0, 0, nullptr, 1);
    direct.Init(face, 8, 16, 16, 16, 255, nullptr, 0, 0, nullptr, 0);
    static const char* const kLines[] = {
        "ステージ１をクリアしました！", "スコア：１２３４５６７　残り３人", "はじめから　つづきから　オプション",
        "セーブしますか？　はい／いいえ", "森の奥に古い城があるという。", "勇者はその城を目指して旅立った。",
        "宝箱を開けた！　回復薬を手に入れた。", "扉には鍵がかかっている。", "ボスが現れた！",
        "体力が残りわずかです。", "ランキング　１位　ＡＡＡ", "Ｖキーでジャンルの切り替え",
        "メモリが不足しています！", "オートセーブＯＮ", "リトライ　マップへ戻る", "残りＨＰ　残りＳＰ",
        "次のステージへ進みます。", "時間切れです。", "ゲームオーバー", "おつかれさまでした。",
    };
    for (const char* l : kLines) window += Utf8ToSjis(l) + "\n";
    // Fill the caches once, as a game does the first time a window is shown.
    cached.Draw(DDBackBuffer(), 0, 0, window.c_str());
  }
};
cEngineOnce& Engine() {
  static cEngineOnce e;
  return e;
}

void BM_TextWindowCached(benchmark::State& state) {
  cEngineOnce& e = Engine();
  for (auto _ : state) e.cached.Draw(DDBackBuffer(), 16, 64, e.window.c_str());
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_TextWindowCached)->Unit(benchmark::kMicrosecond);

void BM_TextWindowDirect(benchmark::State& state) {
  cEngineOnce& e = Engine();
  for (auto _ : state) e.direct.Draw(DDBackBuffer(), 16, 64, e.window.c_str());
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_TextWindowDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
