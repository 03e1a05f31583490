// A user palette file of its own for each test, installed as UserIni.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include "EditorTest.h"
#include "geometry/Global.h"
#include "platform/IniFiles.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

class PaletteFixture : public QtFixture {
protected:
  void SetUp() override {
    Dir = MakeTempDir("palette");
    SavedPalBmp = PalBmpDir;
    SavedGrp = GrpDir;
    PalBmpDir = (Dir / "bmp").string();
    GrpDir = (Dir / "grp").string();
  }
  void TearDown() override {
    UserIni.reset();
    PalBmpDir = SavedPalBmp;
    GrpDir = SavedGrp;
    std::filesystem::remove_all(Dir);
  }
  // Writes the palette text, then opens it as the user palette.
  // Each call takes a file of its own: the settings reader shares the
  // content of one name.
  void Palette(const std::string& Text) {
    UserIni.reset();
    PalFile = (Dir / ("TEST" + std::to_string(++Files) + ".PAL")).string();
    WriteBytes(PalFile, Text);
    UserIni = std::make_unique<TMyIniFile>(PalFile);
  }
  // The palette as it is on disk.
  std::unique_ptr<TMemIniFile> OnDisk() {
    UserIni->UpdateFile();
    return std::make_unique<TMemIniFile>(PalFile);
  }

  std::filesystem::path Dir;
  std::string PalFile, SavedPalBmp, SavedGrp;
  int Files = 0;
};

}  // namespace kl::test
