// The publisher's signature check of a 256 MiB package against the digest check, in the
// same run. The package is fed in 1 MiB pieces, as a download delivers it, to the digest
// that runs beside the transfer: once with the MD5 alone (the digest check as it is) and once
// with the MD5 and, on a thread of its own, the BLAKE2b-512 prehash of the signature.
// Measured after the last byte:
// the digest's finish, then the prehash's finish and the Ed25519 checks of a minisign
// signature. Also, from the file on disk: the MD5, the prehashed check and the legacy
// (whole-file) check.
//
//   signature_bench [--mib 256] [--rate-mib 200] [--runs 5]
//
// --rate-mib paces the pieces (MiB per second, as over a link); 0 feeds them at once.
// Needs the minisign tool (it makes the key and the signatures, as a publisher would).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/background_digest.h"
#include "download/checksum.h"
#include "download/package_signature.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

struct Streamed {
  double digestMs = 0;     // after the last byte: the digest's finish
  double signatureMs = 0;  // then: the prehash's finish and both Ed25519 checks
};

Streamed Feed(const std::vector<unsigned char>& package, double rateMiB, bool withSignature,
              const Utils::SignatureFile& signature, const Utils::PublisherKeys& keys) {
  constexpr size_t kPiece = 1024 * 1024;
  Utils::BackgroundDigest digest(Utils::DigestKind::kMd5);
  // As the single-stream client does: the prehash on a hasher thread of its own.
  std::optional<Utils::BackgroundDigest> blake;
  if (withSignature)
    blake.emplace(Utils::DigestKind::kBlake2b512);
  const Clock::time_point start = Clock::now();
  for (size_t at = 0; at < package.size(); at += kPiece) {
    if (rateMiB > 0) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(at / (rateMiB * kPiece)));
      std::this_thread::sleep_until(due);
    }
    digest.Update(package.data() + at, std::min(kPiece, package.size() - at));
    if (blake)
      blake->Update(package.data() + at, std::min(kPiece, package.size() - at));
  }
  const Clock::time_point last = Clock::now();
  const std::string md5 = digest.Finish();
  const Clock::time_point digested = Clock::now();
  Streamed result{Ms(digested - last), 0};
  if (withSignature) {
    const auto prehash = Utils::PrehashFromHex(blake->Finish());
    std::string detail;
    if (Utils::VerifySignature(signature, keys, "", prehash, &detail) !=
        Utils::SignatureVerdict::kValid) {
      std::fprintf(stderr, "the streamed check failed: %s\n", detail.c_str());
      std::exit(1);
    }
    result.signatureMs = Ms(Clock::now() - digested);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 256;
  double rateMiB = 200;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--mib")
      mib = std::stoul(argv[i + 1]);
    else if (flag == "--rate-mib")
      rateMiB = std::stod(argv[i + 1]);
    else if (flag == "--runs")
      runs = std::stoi(argv[i + 1]);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("signature_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = dir / "Quorvane_setup.exe";
  std::vector<unsigned char> package(mib * 1024 * 1024);
  std::mt19937_64 random(42);
  for (size_t i = 0; i + 8 <= package.size(); i += 8) {
    const uint64_t value = random();
    std::copy_n(reinterpret_cast<const unsigned char*>(&value), 8, package.data() + i);
  }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(package.data()),
             static_cast<std::streamsize>(package.size()));
  const std::string d = dir.string();
  Run("minisign -G -W -p " + d + "/k.pub -s " + d + "/k.sec >/dev/null");
  Run("minisign -S -s " + d + "/k.sec -m " + file + " >/dev/null");
  Run("minisign -S -l -s " + d + "/k.sec -m " + file + " -x " + d + "/legacy.minisig >/dev/null");
  std::string pub = ReadAll(d + "/k.pub");
  pub = pub.substr(pub.find('\n') + 1);
  pub = pub.substr(0, pub.find('\n'));
  const auto keys = Utils::PublisherKeys::Parse(pub, nullptr);
  const auto prehashed = Utils::SignatureFile::Parse(ReadAll(file + ".minisig"), nullptr);
  const auto legacy = Utils::SignatureFile::Parse(ReadAll(d + "/legacy.minisig"), nullptr);
  if (!keys || !prehashed || !legacy) {
    std::fprintf(stderr, "minisign's files could not be read\n");
    return 1;
  }

  std::vector<double> digestOnly, digestWith, signatureAfter, fileMd5, filePrehashed, fileLegacy;
  for (int run = 0; run < runs; ++run) {
    digestOnly.push_back(Feed(package, rateMiB, false, *prehashed, *keys).digestMs);
    const Streamed with = Feed(package, rateMiB, true, *prehashed, *keys);
    digestWith.push_back(with.digestMs);
    signatureAfter.push_back(with.signatureMs);

    Clock::time_point t = Clock::now();
    Utils::GetFileDigest(Utils::DigestKind::kMd5, file);
    fileMd5.push_back(Ms(Clock::now() - t));
    t = Clock::now();
    if (Utils::VerifySignature(*prehashed, *keys, file, std::nullopt, nullptr) !=
        Utils::SignatureVerdict::kValid)
      return 1;
    filePrehashed.push_back(Ms(Clock::now() - t));
    t = Clock::now();
    if (Utils::VerifySignature(*legacy, *keys, file, std::nullopt, nullptr) !=
        Utils::SignatureVerdict::kValid)
      return 1;
    fileLegacy.push_back(Ms(Clock::now() - t));
  }
  std::filesystem::remove_all(dir);

  const double without = Median(digestOnly);
  const double with = Median(digestWith) + Median(signatureAfter);
  std::printf("package %zu MiB, fed at %s, median of %d runs\n", mib,
              rateMiB > 0 ? (std::to_string(static_cast<int>(rateMiB)) + " MiB/s").c_str()
                          : "once (unpaced)",
              runs);
  std::printf(
      "after the last byte: digest check %.2f ms; digest + signature check %.2f ms "
      "(digest %.2f, prehash finish + Ed25519 %.2f); added %.2f ms (goal < 20 ms)\n",
      without, with, Median(digestWith), Median(signatureAfter), with - without);
  std::printf(
      "from the file: MD5 %.0f ms, prehashed signature %.0f ms (%.2f x MD5), "
      "legacy signature %.0f ms (%.2f x MD5)\n",
      Median(fileMd5), Median(filePrehashed), Median(filePrehashed) / Median(fileMd5),
      Median(fileLegacy), Median(fileLegacy) / Median(fileMd5));
  return 0;
}
