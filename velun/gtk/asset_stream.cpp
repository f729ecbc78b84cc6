/*
 * Exposes a stream decoder as a GInputStream, so that GIO callers can pull decoded bytes at their
 * own pace. asset_stream_new creates the object and attaches heap state holding the decoder and
 * the head bytes. Reads use up the head first and then ask the decoder, while close and finalize
 * free the state. Everything depends on the one state pointer: once it is null, a read that is not
 * cancelled reports the end of the stream.
 */
#include "velun/gtk/asset_stream.hpp"

#include <algorithm>
#include <cstring>

namespace {

struct AssetStreamState {
  std::unique_ptr<velun::assets::StreamDecoder> decoder;
  std::string head;
  // Offset of the next unread byte in head; it never passes head.size().
  std::size_t head_read = 0;
};

}  // namespace

extern "C" {

typedef struct {
  GInputStream parent_instance;
  // Owned raw pointer, because GObject allocates the instance as plain memory and runs no C++
  // constructor or destructor on it.
  AssetStreamState* state;
} VelunAssetStream;

typedef struct {
  GInputStreamClass parent_class;
} VelunAssetStreamClass;

G_DEFINE_TYPE(VelunAssetStream, velun_asset_stream, G_TYPE_INPUT_STREAM)

static gssize velun_asset_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                                      GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  AssetStreamState* s = reinterpret_cast<VelunAssetStream*>(stream)->state;
  if (!s || !s->decoder) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (s->head_read < s->head.size()) {
    // A read never mixes both sources. With a 10-byte head and count 4, reads return 4, 4 and 2
    // bytes, and the next one goes to the decoder. GIO permits such short reads.
    const std::size_t n = std::min<std::size_t>(count, s->head.size() - s->head_read);
    std::memcpy(out, s->head.data() + s->head_read, n);
    s->head_read += n;
    return static_cast<gssize>(n);
  }
  auto n = s->decoder->read(out, count);
  if (!n) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "the asset's compressed data is damaged");
    return -1;
  }
  return static_cast<gssize>(*n);
}

static gboolean velun_asset_stream_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = reinterpret_cast<VelunAssetStream*>(stream);
  delete self->state;
  self->state = nullptr;
  return TRUE;
}

static void velun_asset_stream_finalize(GObject* object) {
  auto* self = reinterpret_cast<VelunAssetStream*>(object);
  // After a close the pointer is already null, and deleting null does nothing.
  delete self->state;
  self->state = nullptr;
  G_OBJECT_CLASS(velun_asset_stream_parent_class)->finalize(object);
}

static void velun_asset_stream_class_init(VelunAssetStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = velun_asset_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = velun_asset_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = velun_asset_stream_close;
}

static void velun_asset_stream_init(VelunAssetStream* self) { self->state = nullptr; }

}  // extern "C"

namespace velun::gtk {

GInputStream* asset_stream_new(std::unique_ptr<assets::StreamDecoder> decoder, std::string head) {
  auto* stream = static_cast<VelunAssetStream*>(g_object_new(velun_asset_stream_get_type(), nullptr));
  stream->state = new AssetStreamState{std::move(decoder), std::move(head), 0};
  return G_INPUT_STREAM(stream);
}

}  // namespace velun::gtk
