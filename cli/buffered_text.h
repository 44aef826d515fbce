// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What one run of a batch says on standard output and standard error, kept in
// the order it was said, to be shown whole once the run is over.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quadrion::cli {

class BufferedText {
 public:
  BufferedText() : out_(this, false), err_(this, true), outStream_(&out_), errStream_(&err_) {}
  BufferedText(const BufferedText&) = delete;
  BufferedText& operator=(const BufferedText&) = delete;

  std::ostream& out() { return outStream_; }
  std::ostream& err() { return errStream_; }

  // Writes what was said to the two streams, in its order, and forgets it.
  void Replay(std::ostream& out, std::ostream& err) {
    for (const auto& [toErr, text] : pieces_) (toErr ? err : out) << text;
    pieces_.clear();
  }

 private:
  class Sink : public std::streambuf {
   public:
    Sink(BufferedText* owner, bool toErr) : owner_(owner), toErr_(toErr) {}

   protected:
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) {
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      auto& pieces = owner_->pieces_;
      if (pieces.empty() || pieces.back().first != toErr_) pieces.emplace_back(toErr_, "");
      pieces.back().second.append(s, static_cast<size_t>(n));
      return n;
    }

   private:
    BufferedText* owner_;
    bool toErr_;
  };

  std::vector<std::pair<bool, std::string>> pieces_;  // (to err, text)
  Sink out_, err_;
  std::ostream outStream_, errStream_;
};

}  // namespace quadrion::cli
