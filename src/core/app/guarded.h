// Bounds-guarded containers. Every index into program data goes through them: a
// bad index is reported ("err V[%d] ( %d , %d )" / "err L[%d] ( %d , %d )"),
// a close request is posted, and work goes on with element 0 (or a zero-filled
// spare element for lists) until the program ends through the normal close.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <list>
#include <stdexcept>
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

template <class T>
class cGuardedVector {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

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
  std::vector<T>& raw() { return m_v; }
  const std::vector<T>& raw() const { return m_v; }
  bool operator==(const cGuardedVector& o) const { return m_v == o.m_v; }

 private:
  size_t Check(long long i) const {
    if (i >= 0 && i < static_cast<long long>(m_v.size())) return static_cast<size_t>(i);
    GuardFault('V', i, static_cast<long long>(m_v.size()), static_cast<long long>(sizeof(T)));
    if (m_v.empty()) throw cGuardError();
    return 0;
  }
  std::vector<T> m_v;
};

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
