/*
 * Construction keeps the dictionary object, the destructor releases it, and streamDict exposes it.
 */
#include "reader/StoredStream.h"

#include "reader/PdfDict.h"

StoredStream::StoredStream(const PdfObject& dict) : dictObj(dict) {}

StoredStream::~StoredStream() { dictObj.release(); }

PdfDict* StoredStream::streamDict() { return dictObj.isDict() ? dictObj.getDict() : nullptr; }
