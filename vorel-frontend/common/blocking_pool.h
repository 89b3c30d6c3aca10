#pragma once

class QThreadPool;

namespace vorel::frontend {

// The pool for the controller's blocking work: icon file lookups and decoding, the first reading
// of the catalogue, and jobs that drive a download to its end. Some of these jobs wait on the
// network for many seconds, so the pool is far larger than the number of cores; the global pool
// (one thread per core) would let a few slow hosts hold every other lookup back.
QThreadPool* blocking_pool();

}  // namespace vorel::frontend
