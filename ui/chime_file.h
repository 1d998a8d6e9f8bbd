// How the program names the chime's file to its helper, pelkora-chime: by
// the bytes the file system names it with, whatever they are. QProcess
// hands every argument over as UTF-8, which a name in another encoding (a
// folder named in GBK, unpacked from a Windows archive) does not survive;
// so the argument is the name's bytes percent-encoded (every byte but the
// ASCII letters and digits and "-._~/" as %XX), and the helper decodes and
// opens them itself. Shell metacharacters stay inert text either way; the
// program hands over an absolute name, which never begins with "-".
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <filesystem>

namespace pelkora {

// The program: the argument that names `file`.
inline QString ChimeFileArgument(const std::filesystem::path& file) {
  return QString::fromLatin1(QByteArray::fromStdString(file.native()).toPercentEncoding("/"));
}

// The helper: the file that `argument` names, opened for reading
// (close-on-exec); -1 unless it is a regular file that can be read. A FIFO
// does not hold the helper up.
inline int OpenChimeFile(const char* argument) {
  const QByteArray name = QByteArray::fromPercentEncoding(argument);
  if (name.isEmpty() || name.contains('\0')) return -1;
  const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace pelkora
