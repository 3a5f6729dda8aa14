/*
 * Appends readers that the list owns, each tagged with its session.
 */
#include "core/session/readers.h"

namespace qo {

TReader& TReaders::Add() {
    auto& reader = *readers_.emplace_back(std::make_unique<TReader>());
    reader.Session = session_;
    return reader;
}

} // namespace qo
