// The expat parser an IDFX log is read with, made in one place so that everything that reads
// IDFX (the reader, the benchmark's floor) refuses and bounds the same things.
#pragma once

#include <expat.h>

namespace typvue {

// A parser whose document's own encoding declaration decides (UTF-8 without one), that calls
// onDoctype where a document type declaration starts, never parses parameter entities and
// bounds entity expansion. Null when expat has no memory.
XML_Parser makeIdfxExpatParser(XML_StartDoctypeDeclHandler onDoctype);

} // namespace typvue
