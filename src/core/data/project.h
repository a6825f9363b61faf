// The project folder: the fixed path table, the folders made at start-up, the
// stage-name rule, the first-run copy of "default\" to "data\" and the start-up
// loading order of the project data.
#pragma once
#include <functional>
#include <string>

namespace k4 {

// Paths as the program writes them (resolved by ResolvePath when used).
namespace paths {
inline constexpr const char* kData = "data\\";
inline constexpr const char* kDefault = "default\\";
inline constexpr const char* kOldStages = "data\\stg4\\old_ver\\";
inline constexpr const char* kWork = "data\\work\\";
inline constexpr const char* kEditConfig = "e_data\\EditConfig.dat";
inline constexpr const char* kPrjOption = "data\\PrjOption.dat";
inline constexpr const char* kDefPrjOption = "default\\PrjOption.dat";
inline constexpr const char* kCommonPalette = "data\\CommonPalette.cplt4";
inline constexpr const char* kDefCommonPalette = "default\\CommonPalette.cplt4";
inline constexpr const char* kGValInfo = "data\\GValInfo.dat";
inline constexpr const char* kDefGValInfo = "default\\GValInfo.dat";
inline constexpr const char* kDefaultStage = "data\\stg4\\Default.stg4_***";
inline constexpr const char* kDefDefaultStage = "default\\stg4\\Default.stg4_***";
inline constexpr const char* kWorldMap = "data\\WorldMap.dat";
inline constexpr const char* kDefWorldMap = "default\\WorldMap.dat";
inline constexpr const char* kSystem = "data\\System.dat";
inline constexpr const char* kDefSystem = "default\\System.dat";
inline constexpr const char* kChallengePrefix = "data\\stg4\\c";
inline constexpr const char* kStoryFolder = "user_data\\story\\";
inline constexpr const char* kChallengeFolder = "user_data\\challenge\\";
inline constexpr const char* kFreeFolder = "user_data\\free\\";
inline constexpr const char* kStoryPrefix = "user_data\\story\\Story";
inline constexpr const char* kChallengeSave = "user_data\\challenge\\Challenge.dat";
inline constexpr const char* kOption = "user_data\\Option.dat";
inline constexpr const char* kKeyConfig = "user_data\\KeyConfig.dat";
inline constexpr const char* kBoot = "user_data\\Boot.dat";
inline constexpr const char* kWindow = "user_data\\Window.dat";
inline constexpr const char* kUserData = "user_data\\";
// File-type extensions.
inline constexpr const char* kExtCommonPalette = "cplt4";
inline constexpr const char* kExtStage = "stg4";
inline constexpr const char* kExtStagePalette = "plt4";
inline constexpr const char* kExtRanking = "rkg";
// Filter of the stage and replay file dialogs (in "data\stg4\").
inline constexpr const char* kStageFilter = "StageFile ( *.stg4_*;*.rpl4_* )";
}  // namespace paths

// The 22 folders made at start-up, in order.
extern const char* const kProjectFolders[22];
// Creates them (an existing folder is fine, failures are ignored).
void CreateProjectFolders();

// The stage file of a stage name: the extension replaced by "stg4", then the
// highest existing "_NNN" revision (999 down to 0). "" when the name has no "."
// or no revision exists. The result is the name as written ("\" kept); open it
// through ResolvePath / OpenRecordFile.
std::string ResolveStageFile(const std::string& path);
// "data\stg4\cKK-1.stg4" for challenge stage k (from 1), not yet resolved.
std::string ChallengeStageName(int k);
// "user_data\story\Story<slot>.dat".
std::string StorySaveName(const std::string& slot);

// 1 when "data\" is usable; may ask (Yes/No) to create it from "default\".
int EnsureDataFolder();

// The steps of the start-up sequence that belong to other parts of the program.
struct cProjectLoadSteps {
  std::function<bool()> loadSystemSettings;  // step 6: "data\System.dat" (reports its own message)
  std::function<bool()> configure;           // step 7: configuration, display, keys, options
  std::function<bool()> loadWorldMap;        // step 8: true when "data\WorldMap.dat" loaded
};
// The fixed start-up sequence: versions, data folder, folders, databases and
// their tables, System.dat, configuration, world map, common palette. The first
// failure is reported with its message and ends the sequence (false).
bool LoadProjectData(const cProjectLoadSteps& steps = {});
// Step 8, second half: "data\CommonPalette.cplt4" into g_commonPalette; reports
// "%s のロードに失敗！" on failure.
bool LoadCommonPaletteFile();

}  // namespace k4
