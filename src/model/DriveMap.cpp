#include "DriveMap.h"

#include "FileStream.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

// The drive table used when no drive-map file is named, in the order it is inserted. The last
// two keys are element uuids, whose values "$ICO" paths take.
constexpr const char* kBuiltInTable[][2] = {
    {"n:", "/nckfs"},
    {"c:", "./"},
    {"b:", "/card"},
    {"e:", "/tmp/hmi"},
    {"g:", "/card/sda1"},
    {"f:", "/card/oem/telvarion/hmi"},
    {"h:", "/card/user/telvarion/hmi"},
    {"x:", "/tmp/smb/N1"},
    {"y:", "/tmp/smb/N2"},
    {"z:", "/tmp/smb/N3"},
    {"KvOemStartupBmp", "F:\\ico\\startup.bmp"},
    {"KvOemMachineIcon", "F:\\ico\\mtbico.bmp"},
};

}  // namespace

int32_t FillDriveMap(StringMap* driveMap, const char* path) {
  if (driveMap == nullptr) return kNotLoaded;
  if (path == nullptr) {
    driveMap->Clear();
    for (const auto& row : kBuiltInTable) driveMap->Insert(row[0], row[1]);
    return kOk;
  }
  FileStream file(path, 1, 0);
  if (file.IsOpen()) driveMap->Load(file);
  file.Close();
  return kOk;
}

int32_t TranslatePath(StringMap* driveMap, const SharedString& id, SharedString& path) {
  if (driveMap == nullptr) return kOk;
  if (path.StartsWith("$ICO", 0) || path.StartsWith("$LNG", 0)) {
    const SharedString* value = driveMap->Get(id.Between("{", "}"));
    path = value != nullptr ? *value : SharedString();
  }
  return TranslateDrive(driveMap, path);
}

int32_t TranslateDrive(StringMap* driveMap, SharedString& path) {
  if (driveMap == nullptr) return kOk;
  const SharedString key = path.Substring(0, 2).ToLower();
  if (driveMap->Contains(key)) {
    SharedString translated = driveMap->Find(key);
    translated.Append(path.Length() > 2 ? path.CStr() + 2 : "");
    if (key.Compare("n:", 0) == 0) {
      translated.ReplaceAll("MPF", "_N_MPF_DIR");
      translated.ReplaceAll("CMA", "_N_CMA_DIR");
    }
    path = translated;
  }
  path.ReplaceAll("\\", "/");
  return kOk;
}

}  // namespace cncfs
