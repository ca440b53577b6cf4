#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace lumiflic {

// A byte buffer that is all zero from allocation. Zeroed pages come from the
// allocator (calloc), so a large picture costs nothing until it is written, and a
// failed allocation is an answer rather than an exception. The data starts on a
// 64-byte boundary, so that the row kernels' streaming stores line up with whole
// cache lines.
class PictureBuffer {
 public:
  PictureBuffer() = default;
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;
  PictureBuffer(PictureBuffer&& other) noexcept
      : block_(other.block_), data_(other.data_), size_(other.size_) {
    other.block_ = nullptr;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PictureBuffer& operator=(PictureBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      block_ = other.block_;
      data_ = other.data_;
      size_ = other.size_;
      other.block_ = nullptr;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  ~PictureBuffer() { Free(); }

  // Replaces the contents with `size` zero bytes; false (and empty) when out of memory.
  bool Allocate(size_t size) {
    Free();
    if (size == 0) return true;
    if (size > SIZE_MAX - kAlignment) return false;
    block_ = std::calloc(size + kAlignment - 1, 1);
    if (block_ == nullptr) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block_);
    data_ = static_cast<uint8_t*>(block_) + ((kAlignment - at % kAlignment) % kAlignment);
    size_ = size;
    return true;
  }

  // A buffer that shows `other`'s bytes without owning them: what is written
  // through one is read through the other. Freeing it leaves `other` alone.
  static PictureBuffer SharedWith(PictureBuffer& other) {
    PictureBuffer view;
    view.data_ = other.data_;
    view.size_ = other.size_;
    return view;
  }
  // Whether this buffer shows another's bytes (see SharedWith).
  bool shared() const { return block_ == nullptr && data_ != nullptr; }

  void Free() {
    std::free(block_);
    block_ = nullptr;
    data_ = nullptr;
    size_ = 0;
  }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }

 private:
  static constexpr size_t kAlignment = 64;
  void* block_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lumiflic
