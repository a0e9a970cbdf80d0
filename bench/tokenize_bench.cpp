// The tokenizer yardstick: the least an analyser must do with a project's
// sources. Reads every file named, splits it into words (runs of letters,
// digits and underscores, lower-cased) and inserts each word into a hash set;
// prints the numbers of files, words and distinct words. bench/run times it
// beside `wc -l` over the same files.
//
//   tokenize_bench FILE...
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

bool IsWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool ReadFile(const char* path, std::vector<char>& bytes) {
  bytes.clear();
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char chunk[1 << 16];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::unordered_set<std::string> words;
  std::vector<char> bytes;
  std::string word;
  long long total = 0;
  for (int i = 1; i < argc; ++i) {
    if (!ReadFile(argv[i], bytes)) {
      std::fprintf(stderr, "tokenize_bench: cannot read %s\n", argv[i]);
      return 1;
    }
    for (size_t p = 0; p < bytes.size();) {
      if (!IsWordChar(static_cast<unsigned char>(bytes[p]))) {
        ++p;
        continue;
      }
      word.clear();
      for (; p < bytes.size() && IsWordChar(static_cast<unsigned char>(bytes[p])); ++p) {
        char c = bytes[p];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        word += c;
      }
      words.insert(word);
      ++total;
    }
  }
  std::printf("%d files, %lld words, %zu distinct\n", argc - 1, total, words.size());
  return 0;
}
