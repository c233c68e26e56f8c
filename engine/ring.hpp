// A growable circular buffer: appending at the back and dropping at the
// front reuse the same slots, so a full capture ring or event log costs no
// allocation per record.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace velicora::engine {

template <class T>
class Ring {
 public:
  // `first` is the capacity taken at the first append: a ring that will fill
  // up gets its whole size at once instead of growing step by step.
  explicit Ring(size_t first = 16) : first_(first ? first : 16) {}
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](size_t i) { return buf_[(head_ + i) % buf_.size()]; }
  const T& operator[](size_t i) const { return buf_[(head_ + i) % buf_.size()]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[n_ - 1]; }
  const T& back() const { return (*this)[n_ - 1]; }

  void push_back(T v) {
    if (n_ == buf_.size()) grow();
    buf_[(head_ + n_) % buf_.size()] = std::move(v);
    ++n_;
  }
  // A slot appended at the back as it is: it may still hold a dropped
  // record, whose buffers the caller's assignments then reuse. The caller
  // sets every field.
  T& pushSlot() {
    if (n_ == buf_.size()) grow();
    return buf_[(head_ + n_++) % buf_.size()];
  }
  T& emplace_back() {
    T& s = pushSlot();
    s = T{};
    return s;
  }
  void pop_front(bool reset = true) { dropFront(1, reset); }
  // Removes the i-th record, moving the later ones up.
  void erase(size_t i) {
    if (i == 0) return pop_front();
    for (; i + 1 < n_; ++i) (*this)[i] = std::move((*this)[i + 1]);
    (*this)[n_ - 1] = T{};
    --n_;
  }
  // Forgets the first k records (their slots are reused by later appends);
  // without `reset` the slots keep their old contents until then.
  void dropFront(size_t k, bool reset = true) {
    if (k >= n_) {
      clear();
      return;
    }
    if (reset)
      for (size_t i = 0; i < k; ++i) buf_[(head_ + i) % buf_.size()] = T{};
    head_ = (head_ + k) % buf_.size();
    n_ -= k;
  }
  void clear() {
    buf_.clear();
    head_ = n_ = 0;
  }

  template <class R, class E>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = E*;
    using reference = E&;
    Iter(R* r, size_t i) : r_(r), i_(i) {}
    E& operator*() const { return (*r_)[i_]; }
    E* operator->() const { return &(*r_)[i_]; }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    Iter operator++(int) {
      Iter t = *this;
      ++i_;
      return t;
    }
    Iter& operator--() {
      --i_;
      return *this;
    }
    Iter operator+(difference_type d) const { return Iter(r_, size_t(difference_type(i_) + d)); }
    Iter operator-(difference_type d) const { return Iter(r_, size_t(difference_type(i_) - d)); }
    difference_type operator-(const Iter& o) const { return difference_type(i_) - difference_type(o.i_); }
    bool operator==(const Iter& o) const { return i_ == o.i_; }
    bool operator!=(const Iter& o) const { return i_ != o.i_; }

   private:
    R* r_;
    size_t i_;
  };
  using iterator = Iter<Ring, T>;
  using const_iterator = Iter<const Ring, const T>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, n_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, n_); }

 private:
  void grow() {
    std::vector<T> next(buf_.empty() ? first_ : buf_.size() * 2);
    for (size_t i = 0; i < n_; ++i) next[i] = std::move((*this)[i]);
    buf_ = std::move(next);
    head_ = 0;
  }
  std::vector<T> buf_;
  size_t head_ = 0, n_ = 0;
  size_t first_;
};

}  // namespace velicora::engine
