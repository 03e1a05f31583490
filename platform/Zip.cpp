#include "platform/Zip.h"
#include <zip.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kl {

namespace fs = std::filesystem;

namespace {

zip_t* Z(void* p) { return static_cast<zip_t*>(p); }

std::string ZipErrorText(int Code) {
  zip_error_t err;
  zip_error_init_with_code(&err, Code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

}  // namespace

// ------------------------------------------------------------ writer

TZipWriter::TZipWriter(const std::string& HostFileName) : FFileName(HostFileName) {
  FTempName = HostFileName + ".~tmp";
  std::error_code ec;
  fs::remove(FTempName, ec);
  int code = 0;
  FZip = zip_open(FTempName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!FZip) throw EZipError(HostFileName + ": " + ZipErrorText(code));
}

TZipWriter::~TZipWriter() { Discard(); }

void TZipWriter::Discard() {
  if (FZip) {
    zip_discard(Z(FZip));
    FZip = nullptr;
  }
  std::error_code ec;
  fs::remove(FTempName, ec);
}

void TZipWriter::AddFile(const std::string& HostPath, const std::string& EntryName) {
  if (!FZip) throw EZipError(FFileName + ": the archive is closed");
  zip_source_t* src = zip_source_file(Z(FZip), HostPath.c_str(), 0, -1);
  if (!src) throw EZipError(HostPath + ": " + zip_strerror(Z(FZip)));
  const zip_int64_t index = zip_file_add(Z(FZip), EntryName.c_str(), src,
                                         ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(src);
    throw EZipError(HostPath + ": " + zip_strerror(Z(FZip)));
  }
  FEntries.push_back(EntryName);
}

namespace {
struct TProgressState {
  const std::function<bool(double)>* Progress;
  bool Aborted = false;
};
}  // namespace

void TZipWriter::Commit(const std::function<bool(double Fraction)>& Progress) {
  if (!FZip) throw EZipError(FFileName + ": the archive is closed");
  TProgressState state{&Progress};
  if (Progress) {
    zip_register_progress_callback_with_state(
        Z(FZip), 0.01,
        [](zip_t*, double f, void* ud) {
          auto* s = static_cast<TProgressState*>(ud);
          if (!s->Aborted && !(*s->Progress)(f)) s->Aborted = true;
        },
        nullptr, &state);
    zip_register_cancel_callback_with_state(
        Z(FZip), [](zip_t*, void* ud) { return static_cast<TProgressState*>(ud)->Aborted ? 1 : 0; },
        nullptr, &state);
  }
  if (FEntries.empty()) {
    // libzip writes no file for an archive without entries: write the
    // empty archive's end record ourselves.
    zip_discard(Z(FZip));
    FZip = nullptr;
    static const char eocd[22] = {'P', 'K', 5, 6};
    std::ofstream out(FTempName, std::ios::binary | std::ios::trunc);
    out.write(eocd, sizeof eocd);
    out.close();
    if (!out) throw EZipError(FFileName + ": write error");
  } else if (zip_close(Z(FZip)) != 0) {
    const std::string msg = state.Aborted ? std::string("aborted") : zip_strerror(Z(FZip));
    Discard();
    if (state.Aborted) throw EZipAbort(FFileName + ": " + msg);
    throw EZipError(FFileName + ": " + msg);
  } else {
    FZip = nullptr;
  }
  std::error_code ec;
  fs::rename(FTempName, FFileName, ec);
  if (ec) {
    Discard();
    throw EZipError(FFileName + ": " + ec.message());
  }
}

// ------------------------------------------------------------ reader

TZipReader::TZipReader(const std::string& HostFileName) : FFileName(HostFileName) {
  int code = 0;
  FZip = zip_open(HostFileName.c_str(), ZIP_RDONLY, &code);
  if (!FZip) throw EZipError(HostFileName + ": " + ZipErrorText(code));
  const zip_int64_t n = zip_get_num_entries(Z(FZip), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(Z(FZip), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name) {
      zip_discard(Z(FZip));
      FZip = nullptr;
      throw EZipError(HostFileName + ": entry " + std::to_string(i + 1) + " cannot be read");
    }
    TZipEntry e;
    e.Name = st.name;
    e.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.IsFolder = !e.Name.empty() && (e.Name.back() == '/' || e.Name.back() == '\\');
    FEntries.push_back(e);
  }
}

TZipReader::~TZipReader() {
  if (FZip) zip_discard(Z(FZip));
}

void TZipReader::Extract(std::size_t Index, const std::string& HostPath) {
  if (Index >= FEntries.size()) throw EZipError(FFileName + ": no entry " + std::to_string(Index));
  const TZipEntry& e = FEntries[Index];
  const fs::path target(HostPath);
  std::error_code ec;
  if (e.IsFolder) {
    fs::create_directories(target, ec);
    if (ec) throw EZipError(HostPath + ": " + ec.message());
    return;
  }
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  zip_file_t* zf = zip_fopen_index(Z(FZip), Index, 0);
  if (!zf) throw EZipError(FFileName + ": " + e.Name + ": " + zip_strerror(Z(FZip)));
  const std::string temp = HostPath + ".~tmp";
  bool ok = true;
  std::string why;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      ok = false;
      why = "cannot be written";
    }
    char buf[65536];
    while (ok) {
      const zip_int64_t got = zip_fread(zf, buf, sizeof buf);
      if (got < 0) {
        ok = false;
        why = zip_file_strerror(zf);
        break;
      }
      if (got == 0) break;
      out.write(buf, got);
      if (!out) {
        ok = false;
        why = "write error";
      }
    }
    out.close();
    if (ok && !out) {
      ok = false;
      why = "write error";
    }
  }
  zip_fclose(zf);
  if (ok) {
    fs::rename(temp, target, ec);
    if (ec) {
      ok = false;
      why = ec.message();
    }
  }
  if (!ok) {
    fs::remove(temp, ec);
    throw EZipError(HostPath + ": " + why);
  }
}

}  // namespace kl
