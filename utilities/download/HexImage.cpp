#include "utilities/download/HexImage.h"

#include "winkit/core/IntelHexFile.h"
#include "utilities/core/UtilityErrors.h"

size_t HexImage::DataBytes() const {
    size_t n = 0;
    for (const HexRecord& r : records)
        if (r.type == 0) n += r.data.size();
    return n;
}

HexImage ReadHexImage(const std::string& path) {
    // A path cut to fit could name another file that exists.
    if (path.size() > MaxPathLength) throw Utilities::FileOpenError(path);
    HexImage image;
    image.path = path;
    IntelHexFile file(path.c_str());
    uint8_t data[IntelHexFile::MaxDataLength];
    HexRecord record;
    unsigned length = 0;
    bool ended = false;
    while (file.ReadRecord(record.type, record.address, length, data)) {
        if (record.type != 0 && record.type != 1 && record.type != 3) throw Utilities::UnsupportedRecordType(path);
        ended = ended || record.type == 1;
        record.data.assign(data, data + (record.type == 0 ? length : 0));
        image.records.push_back(record);
    }
    // A file cut at a line boundary ends cleanly but without its end record.
    if (!ended) throw IntelHexFile::UnexpectedEndOfFile(path.c_str());
    return image;
}
