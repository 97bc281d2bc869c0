#pragma once
// A seam for tests only, not part of the store's interface: nothing in the program includes this
// header or sets the hook.

namespace corvanto::media::seam {

// When set, `MediaStore::append` calls it after the offset check and before the write, with the
// name's lock held, so a test can hold one writer there while another writes the same name.
extern void (*after_offset_check)();
// When set, a `PartWriter`'s helper calls it as each hashing of what was written ends, so that a
// test can let another writer in only once the writer's digest has taken the bytes.
extern void (*after_hashing)();

}  // namespace corvanto::media::seam
