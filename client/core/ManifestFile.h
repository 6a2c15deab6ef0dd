// Reading the update manifests: "localfileinfo.xml", the updater's
// "down\haddownfileinfo.xml" and the server's "down\srvfileinfo.xml". The
// updater writes its root start tag as <PROG VENDER=IM>, with an attribute
// value in no quotes; the one loader here quotes such values so that the
// XML parsers take the file. Shared by the client's update check and the
// updater. No state; any thread.
#pragma once

#include <string>

namespace manifest {

// The file `winPath` (Windows-style or native) as XML text ready to parse,
// its bytes (GBK) unchanged but for quotes around bare attribute values.
// False when the file cannot be read.
bool LoadText(const std::string& winPath, std::string& xml);

// Quotes every bare attribute value of the start tags in `text`; comments,
// CDATA sections and processing instructions are copied as they are.
std::string QuoteBareAttributes(const std::string& text);

}  // namespace manifest
