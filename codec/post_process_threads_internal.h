// Threads for the post-processing jobs of one caller.
//
// While a PostProcessThreads object lives, the post-processing jobs that the
// thread which made it starts may share their target rows among up to that
// many threads, created and joined inside each job; 0 and 1 keep every job
// on the calling thread, as when no such object lives. The codec uses it to
// give the conversion after a threaded decode the decode's thread count.
#ifndef ZUL_CODEC_POST_PROCESS_THREADS_INTERNAL_H
#define ZUL_CODEC_POST_PROCESS_THREADS_INTERNAL_H

namespace zul {

class PostProcessThreads {
 public:
  explicit PostProcessThreads(unsigned threads);
  ~PostProcessThreads();
  PostProcessThreads(const PostProcessThreads&) = delete;
  PostProcessThreads& operator=(const PostProcessThreads&) = delete;

 private:
  unsigned previous_;
};

}  // namespace zul

#endif  // ZUL_CODEC_POST_PROCESS_THREADS_INTERNAL_H
