#include "records/record_file.h"

namespace pelkora {
std::filesystem::path NativePath(const Text& gbkPath) { return gbkPath; }
Text PathText(const std::filesystem::path& path) { return path.string(); }
bool WriteFileAtomically(const std::filesystem::path&, std::string_view) { return false; }
Text RecordFile::RecordPath() const { return Text(); }
Text RecordFile::RecordBytes() const { return Text(); }
bool RecordFile::SaveRecords() { return false; }
void RecordFile::SaveRecordsWithStatus() {}
void RecordFile::LoadRecords() {}
void RecordFile::ViewRecords() {}
bool RecordFile::ConfirmClose() { return true; }
}  // namespace pelkora
