#pragma once

// Marks where the calling thread is inside the library: on one of the library's own threads, or in
// a call that the library makes into the host. A host that calls back from there must not tear
// the library down, since the library is still on the stack below it.
//
// A scope belongs to the thread that opens it, and scopes nest.
class LibraryScope {
 public:
  LibraryScope() { ++tDepth; }
  ~LibraryScope() { --tDepth; }
  LibraryScope(const LibraryScope&) = delete;
  LibraryScope& operator=(const LibraryScope&) = delete;

  static bool isOpen() { return tDepth > 0; }

 private:
  static inline thread_local int tDepth = 0;
};
