// Converts a description from XML text to the binary form: the fixture that gives the Windows host
// program its ".kvx" file. Usage: WriteBinaryDescription <description.xml> <description.kvx>
#include <cstdio>

#include "BinaryDocumentWriter.h"
#include "XmlDocument.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <description.xml> <description.kvx>\n", argv[0]);
    return 2;
  }
  cncfs::XmlDocument document;
  const int32_t loaded = document.LoadFile(argv[1]);
  if (loaded != 0) {
    std::fprintf(stderr, "%s: cannot load (%d)\n", argv[1], static_cast<int>(loaded));
    return 1;
  }
  const int32_t written = cncfs::WriteBinaryDocument(document.DocumentTree(), argv[2]);
  if (written != 0) {
    std::fprintf(stderr, "%s: cannot write (%d)\n", argv[2], static_cast<int>(written));
    return 1;
  }
  return 0;
}
