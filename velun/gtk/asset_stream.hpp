// An input stream that decodes an embedded asset while WebKit reads it. GIO runs the reads of a
// stream without its own asynchronous reads on its worker threads, so the decoding stays off the
// GTK main thread and the page gets the first bytes before the last are decoded.
#pragma once
#include <gio/gio.h>

#include <memory>
#include <string>

#include "velun/assets/assets.hpp"

namespace velun::gtk {

// `head`: plain bytes already taken from `decoder` (to learn the type); they are read first.
GInputStream* asset_stream_new(std::unique_ptr<assets::StreamDecoder> decoder, std::string head);

}  // namespace velun::gtk
