// Bounds-guarded containers. Every index into program data goes through them: a
// bad index is reported ("err V[%d] ( %d , %d )" / "err L[%d] ( %d , %d )"),
// a close request is posted, and work goes on with element 0 (or a zero-filled
// spare element for lists) until the program ends through the normal close.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace k4 {

// Raised when an empty array is indexed: there is nothing to fall back to. The
// fault line is already logged and the close requested; the frame routine catches
// it and ends the program in order.
struct cGuardError : std::out_of_range {
  cGuardError() : std::out_of_range("invalid vector<T> subscript") {}
};

// Logs the fault line, traces it and posts the close request. kind is 'V' or 'L'.
void GuardFault(char kind, long long index, long long count, long long elemSize);

// A vector of plain values that keeps up to N of them inside the object and goes
// to the heap only beyond that. For the short lists every record carries (flags,
// parameters, key states): reading thousands of records then allocates nothing
// for them. The subset of the std::vector interface the program uses.
template <class T, size_t N>
class cSmallVector {
  static_assert(std::is_trivially_copyable_v<T> && N > 0, "cSmallVector holds plain values");

 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  cSmallVector() = default;
  explicit cSmallVector(size_t n) { resize(n); }
  cSmallVector(size_t n, const T& value) { resize(n, value); }
  cSmallVector(std::initializer_list<T> init) { assign(init.begin(), init.end()); }
  cSmallVector(const cSmallVector& o) { assign(o.begin(), o.end()); }
  cSmallVector(cSmallVector&& o) noexcept { Take(o); }
  cSmallVector& operator=(const cSmallVector& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  cSmallVector& operator=(cSmallVector&& o) noexcept {
    if (this != &o) {
      Free();
      Take(o);
    }
    return *this;
  }
  cSmallVector& operator=(std::initializer_list<T> init) {
    assign(init.begin(), init.end());
    return *this;
  }
  ~cSmallVector() { Free(); }

  void assign(const T* first, const T* last) {
    size_t n = static_cast<size_t>(last - first);
    if (n > m_cap) Grow(n, false);
    if (n) std::memmove(P(), first, n * sizeof(T));
    m_n = static_cast<uint32_t>(n);
  }

  size_t size() const { return m_n; }
  size_t capacity() const { return m_cap; }
  bool empty() const { return m_n == 0; }
  T* data() { return P(); }
  const T* data() const { return P(); }
  T& operator[](size_t i) { return P()[i]; }
  const T& operator[](size_t i) const { return P()[i]; }
  T& front() { return P()[0]; }
  const T& front() const { return P()[0]; }
  T& back() { return P()[m_n - 1]; }
  const T& back() const { return P()[m_n - 1]; }
  iterator begin() { return P(); }
  iterator end() { return P() + m_n; }
  const_iterator begin() const { return P(); }
  const_iterator end() const { return P() + m_n; }

  void clear() { m_n = 0; }
  void reserve(size_t n) {
    if (n > m_cap) Grow(n, true);
  }
  // New elements are value-initialised (zero), as in std::vector.
  void resize(size_t n) { resize(n, T{}); }
  void resize(size_t n, const T& value) {
    T v = value;  // value may live in this vector
    if (n > m_cap) Grow(std::max(n, size_t{m_cap} * 2), true);
    if (n > m_n) std::fill(P() + m_n, P() + n, v);
    m_n = static_cast<uint32_t>(n);
  }
  // Resizes without giving new elements a value: the caller overwrites them.
  void resize_for_overwrite(size_t n) {
    if (n > m_cap) Grow(n, true);
    m_n = static_cast<uint32_t>(n);
  }
  void push_back(const T& value) {
    T v = value;  // value may live in this vector
    if (m_n == m_cap) Grow(size_t{m_cap} * 2, true);
    P()[m_n++] = v;
  }
  template <class... A>
  T& emplace_back(A&&... args) {
    push_back(T(std::forward<A>(args)...));
    return back();
  }
  void pop_back() { --m_n; }
  iterator insert(const_iterator pos, const T& value) {
    size_t at = static_cast<size_t>(pos - P());
    T v = value;
    if (m_n == m_cap) Grow(size_t{m_cap} * 2, true);
    std::memmove(P() + at + 1, P() + at, (m_n - at) * sizeof(T));
    P()[at] = v;
    ++m_n;
    return P() + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    size_t a = static_cast<size_t>(first - P()), b = static_cast<size_t>(last - P());
    std::memmove(P() + a, P() + b, (m_n - b) * sizeof(T));
    m_n -= static_cast<uint32_t>(b - a);
    return P() + a;
  }

  bool operator==(const cSmallVector& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

 private:
  // The elements are inside the object exactly while the capacity is N (a heap
  // block is always larger).
  bool Inline() const { return m_cap == N; }
  T* P() { return Inline() ? reinterpret_cast<T*>(m_buf) : m_heap; }
  const T* P() const { return Inline() ? reinterpret_cast<const T*>(m_buf) : m_heap; }
  void Grow(size_t n, bool keep) {
    if (n > UINT32_MAX) throw std::length_error("cSmallVector");
    T* p = static_cast<T*>(::operator new(n * sizeof(T)));
    if (keep && m_n) std::memcpy(p, P(), m_n * sizeof(T));
    Free();
    m_heap = p;
    m_cap = static_cast<uint32_t>(n);
  }
  void Free() {
    if (!Inline()) ::operator delete(m_heap);
    m_cap = N;
  }
  void Take(cSmallVector& o) {
    if (o.Inline()) {
      m_cap = N;
      if (o.m_n) std::memcpy(m_buf, o.m_buf, o.m_n * sizeof(T));
    } else {
      m_heap = o.m_heap;
      m_cap = o.m_cap;
      o.m_cap = N;
    }
    m_n = o.m_n;
    o.m_n = 0;
  }

  // Counts of four bytes (no list of a record comes near 4G elements). The
  // heap block's address takes the place of the inline elements, so the vector
  // is the two counts and N elements.
  uint32_t m_n = 0;
  uint32_t m_cap = N;
  union {
    T* m_heap;
    alignas(T) unsigned char m_buf[N * sizeof(T)];
  };
};

// A vector of ten parameters is the two counts and the ten values.
static_assert(sizeof(cSmallVector<int32_t, 10>) == 8 + 10 * sizeof(int32_t));

// The storage of cGuardedVector<T> when none is named: std::vector<T>, unless a
// specialisation (declared before the first use of cGuardedVector<T>) names
// another, e.g. a std::vector with its own allocator.
template <class T>
struct cGuardedStorage {
  using type = std::vector<T>;
};

// Storage is std::vector<T> or a vector of the same interface (cSmallVector);
// raw() gives it.
template <class T, class Storage = typename cGuardedStorage<T>::type>
class cGuardedVector {
 public:
  using value_type = T;
  using storage_type = Storage;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;

  cGuardedVector() = default;
  explicit cGuardedVector(size_t n) : m_v(n) {}
  cGuardedVector(size_t n, const T& value) : m_v(n, value) {}
  cGuardedVector(std::initializer_list<T> init) : m_v(init) {}

  T& operator[](long long i) { return m_v[Check(i)]; }
  const T& operator[](long long i) const { return m_v[Check(i)]; }
  T& at(long long i) { return m_v[Check(i)]; }
  const T& at(long long i) const { return m_v[Check(i)]; }
  bool InRange(long long i) const { return i >= 0 && i < static_cast<long long>(m_v.size()); }

  int size() const { return static_cast<int>(m_v.size()); }
  bool empty() const { return m_v.empty(); }
  void clear() { m_v.clear(); }
  void resize(size_t n) { m_v.resize(n); }
  void resize(size_t n, const T& value) { m_v.resize(n, value); }
  void reserve(size_t n) { m_v.reserve(n); }
  void push_back(const T& value) { m_v.push_back(value); }
  void push_back(T&& value) { m_v.push_back(std::move(value)); }
  template <class... A>
  T& emplace_back(A&&... args) { return m_v.emplace_back(std::forward<A>(args)...); }
  void pop_back() { if (!m_v.empty()) m_v.pop_back(); }
  void erase(long long i) { if (InRange(i)) m_v.erase(m_v.begin() + i); }
  void insert(long long i, const T& value) {
    if (i < 0) i = 0;
    if (i > static_cast<long long>(m_v.size())) i = static_cast<long long>(m_v.size());
    m_v.insert(m_v.begin() + i, value);
  }
  T* data() { return m_v.data(); }
  const T* data() const { return m_v.data(); }
  iterator begin() { return m_v.begin(); }
  iterator end() { return m_v.end(); }
  const_iterator begin() const { return m_v.begin(); }
  const_iterator end() const { return m_v.end(); }
  Storage& raw() { return m_v; }
  const Storage& raw() const { return m_v; }
  bool operator==(const cGuardedVector& o) const { return m_v == o.m_v; }

 private:
  size_t Check(long long i) const {
    if (i >= 0 && i < static_cast<long long>(m_v.size())) return static_cast<size_t>(i);
    GuardFault('V', i, static_cast<long long>(m_v.size()), static_cast<long long>(sizeof(T)));
    if (m_v.empty()) throw cGuardError();
    return 0;
  }
  Storage m_v;
};

// A guarded vector whose first N elements live inside the object.
template <class T, size_t N>
using cGuardedSmallVector = cGuardedVector<T, cSmallVector<T, N>>;

template <class T>
class cGuardedList {
 public:
  using iterator = typename std::list<T>::iterator;
  using const_iterator = typename std::list<T>::const_iterator;

  T& operator[](long long i) {
    if (i >= 0 && i < static_cast<long long>(m_l.size())) {
      auto it = m_l.begin();
      std::advance(it, i);
      return *it;
    }
    GuardFault('L', i, static_cast<long long>(m_l.size()), static_cast<long long>(sizeof(T)));
    m_spare = T{};
    return m_spare;
  }
  int size() const { return static_cast<int>(m_l.size()); }
  bool empty() const { return m_l.empty(); }
  void clear() { m_l.clear(); }
  void push_back(const T& v) { m_l.push_back(v); }
  void push_front(const T& v) { m_l.push_front(v); }
  iterator erase(iterator it) { return m_l.erase(it); }
  iterator begin() { return m_l.begin(); }
  iterator end() { return m_l.end(); }
  const_iterator begin() const { return m_l.begin(); }
  const_iterator end() const { return m_l.end(); }
  std::list<T>& raw() { return m_l; }

 private:
  std::list<T> m_l;
  T m_spare{};
};

}  // namespace k4
