#include "platform/Zip.h"
#include <zip.h>
#include <filesystem>
#include "platform/FileWrite.h"
#include "platform/SysUtils.h"

namespace kl {

namespace fs = std::filesystem;

namespace {

zip_t* Z(void* p) { return static_cast<zip_t*>(p); }

// libzip's texts end in the system's text of an error, in the locale's
// UTF-8: written as the program writes its texts.
std::string Said(const char* Text) { return Utf8ToWin1252(Text ? Text : ""); }

std::string ZipErrorText(int Code) {
  zip_error_t err;
  zip_error_init_with_code(&err, Code);
  std::string text = Said(zip_error_strerror(&err));
  zip_error_fini(&err);
  return text;
}

// The whole content of a buffer source.
std::string SourceBytes(zip_source_t* Src, const std::string& FileName) {
  if (zip_source_open(Src) != 0)
    throw EZipError(Utf8ToWin1252(FileName) + ": " + Said(zip_error_strerror(zip_source_error(Src))));
  std::string bytes;
  char buf[65536];
  zip_int64_t got;
  while ((got = zip_source_read(Src, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(got));
  const std::string why = got < 0 ? Said(zip_error_strerror(zip_source_error(Src))) : "";
  zip_source_close(Src);
  if (got < 0) throw EZipError(Utf8ToWin1252(FileName) + ": " + why);
  return bytes;
}

}  // namespace

// ------------------------------------------------------------ writer

TZipWriter::TZipWriter(const std::string& HostFileName) : FFileName(HostFileName) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* image = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (image) {
    FZip = zip_open_from_source(image, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!FZip) zip_source_free(image);
  }
  if (!FZip) {
    const std::string text = Said(zip_error_strerror(&err));
    zip_error_fini(&err);
    throw EZipError(Utf8ToWin1252(HostFileName) + ": " + text);
  }
  zip_error_fini(&err);
  // Held past the archive's close, which writes the bytes into it.
  zip_source_keep(image);
  FImage = image;
}

TZipWriter::~TZipWriter() { Discard(); }

void TZipWriter::Discard() {
  if (FZip) {
    zip_discard(Z(FZip));
    FZip = nullptr;
  }
  if (FImage) {
    zip_source_free(static_cast<zip_source_t*>(FImage));
    FImage = nullptr;
  }
}

void TZipWriter::AddFile(const std::string& HostPath, const std::string& EntryName) {
  if (!FZip) throw EZipError(Utf8ToWin1252(FFileName) + ": the archive is closed");
  zip_source_t* src = zip_source_file(Z(FZip), HostPath.c_str(), 0, -1);
  if (!src) throw EZipError(Utf8ToWin1252(HostPath) + ": " + Said(zip_strerror(Z(FZip))));
  const zip_int64_t index = zip_file_add(Z(FZip), EntryName.c_str(), src,
                                         ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(src);
    throw EZipError(Utf8ToWin1252(HostPath) + ": " + Said(zip_strerror(Z(FZip))));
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
  if (!FZip) throw EZipError(Utf8ToWin1252(FFileName) + ": the archive is closed");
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
  std::string image;
  if (FEntries.empty()) {
    // libzip writes nothing for an archive without entries: the empty
    // archive is its end record alone.
    zip_discard(Z(FZip));
    FZip = nullptr;
    static const char eocd[22] = {'P', 'K', 5, 6};
    image.assign(eocd, sizeof eocd);
  } else if (zip_close(Z(FZip)) != 0) {
    const std::string msg = state.Aborted ? std::string("aborted") : Said(zip_strerror(Z(FZip)));
    Discard();
    if (state.Aborted) throw EZipAbort(Utf8ToWin1252(FFileName) + ": " + msg);
    throw EZipError(Utf8ToWin1252(FFileName) + ": " + msg);
  } else {
    FZip = nullptr;
    image = SourceBytes(static_cast<zip_source_t*>(FImage), FFileName);
  }
  Discard();
  try {
    WriteFileImage(FFileName, image);
  } catch (const EStreamError& e) {
    throw EZipError(e.what());
  }
}

// ------------------------------------------------------------ reader

TZipReader::TZipReader(const std::string& HostFileName) : FFileName(HostFileName) {
  int code = 0;
  FZip = zip_open(HostFileName.c_str(), ZIP_RDONLY, &code);
  if (!FZip) throw EZipError(Utf8ToWin1252(HostFileName) + ": " + ZipErrorText(code));
  const zip_int64_t n = zip_get_num_entries(Z(FZip), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(Z(FZip), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name) {
      zip_discard(Z(FZip));
      FZip = nullptr;
      throw EZipError(Utf8ToWin1252(HostFileName) + ": entry " + std::to_string(i + 1) + " cannot be read");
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
  if (Index >= FEntries.size()) throw EZipError(Utf8ToWin1252(FFileName) + ": no entry " + std::to_string(Index));
  const TZipEntry& e = FEntries[Index];
  const fs::path target(HostPath);
  std::error_code ec;
  if (e.IsFolder) {
    fs::create_directories(target, ec);
    if (ec) throw EZipError(Utf8ToWin1252(HostPath) + ": " + SystemErrorText(ec.value()));
    return;
  }
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  zip_file_t* zf = zip_fopen_index(Z(FZip), Index, 0);
  if (!zf)
    throw EZipError(Utf8ToWin1252(FFileName) + ": " + Utf8ToWin1252(e.Name) + ": " + Said(zip_strerror(Z(FZip))));
  std::string data;
  char buf[65536];
  zip_int64_t got;
  while ((got = zip_fread(zf, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(got));
  const std::string why = got < 0 ? Said(zip_file_strerror(zf)) : "";
  zip_fclose(zf);
  if (got < 0) throw EZipError(Utf8ToWin1252(HostPath) + ": " + why);
  try {
    WriteFileImage(HostPath, data);
  } catch (const EStreamError& err) {
    throw EZipError(err.what());
  }
}

}  // namespace kl
