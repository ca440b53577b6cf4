#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace lumiflic {

// A byte buffer that is all zero from allocation. Zeroed pages come from the
// allocator (calloc), so a large picture costs nothing until it is written, and a
// failed allocation is an answer rather than an exception.
class PictureBuffer {
 public:
  PictureBuffer() = default;
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;
  PictureBuffer(PictureBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PictureBuffer& operator=(PictureBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = other.data_;
      size_ = other.size_;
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
    data_ = static_cast<uint8_t*>(std::calloc(size, 1));
    if (data_ == nullptr) return false;
    size_ = size;
    return true;
  }

  void Free() {
    std::free(data_);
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
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lumiflic
