/*
 * Lists the shared libraries a 64-bit little-endian ELF image names as needed, reading only inside
 * the given bytes. It checks the header, copies the program headers, finds the dynamic segment,
 * and collects the DT_NEEDED string offsets and the DT_STRTAB address. That address is mapped to a
 * file offset through a loadable segment, and each name is read there as a zero-terminated string.
 * Any out-of-range read or missing part makes the whole result nullopt rather than a partial list.
 */
#include "platform/elf_needed.h"

#include <elf.h>

#include <cstring>

namespace platform {
namespace {

// A copy of the structure at `offset`, when it lies wholly inside the image.
template <typename T>
std::optional<T> ReadAt(std::span<const std::byte> image, uint64_t offset) {
  // The offset is checked before the subtraction, so a huge offset cannot wrap around and pass.
  if (offset > image.size() || image.size() - offset < sizeof(T))
    return std::nullopt;
  T value;
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

std::optional<Elf64_Ehdr> ReadHeader(std::span<const std::byte> image) {
  std::optional<Elf64_Ehdr> header = ReadAt<Elf64_Ehdr>(image, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
      header->e_phentsize != sizeof(Elf64_Phdr))
    return std::nullopt;
  return header;
}

std::vector<Elf64_Phdr> ReadSegments(std::span<const std::byte> image, const Elf64_Ehdr& header) {
  std::vector<Elf64_Phdr> segments;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    std::optional<Elf64_Phdr> segment =
        ReadAt<Elf64_Phdr>(image, header.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr));
    // One unreadable header discards all of them, so the caller finds no dynamic segment and gives
    // up.
    if (!segment)
      return {};
    segments.push_back(*segment);
  }
  return segments;
}

// The file offset of a virtual address, through the loadable segment that holds it.
std::optional<uint64_t> FileOffsetOf(const std::vector<Elf64_Phdr>& segments, uint64_t address) {
  for (const Elf64_Phdr& segment : segments) {
    // Subtracting before comparing keeps high addresses from wrapping; e.g. vaddr 0x1000, filesz
    // 0x200 and offset 0x400 map 0x1100 to 0x500.
    if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
        address - segment.p_vaddr < segment.p_filesz)
      return segment.p_offset + (address - segment.p_vaddr);
  }
  return std::nullopt;
}

std::optional<std::string> ReadString(std::span<const std::byte> image, uint64_t offset) {
  if (offset >= image.size())
    return std::nullopt;
  const auto* begin = reinterpret_cast<const char*>(image.data() + offset);
  const void* end = std::memchr(begin, '\0', image.size() - offset);
  if (!end)
    return std::nullopt;
  return std::string(begin, static_cast<const char*>(end));
}

}  // namespace

std::optional<std::vector<std::string>> ElfNeededLibraries(std::span<const std::byte> image) {
  std::optional<Elf64_Ehdr> header = ReadHeader(image);
  if (!header)
    return std::nullopt;
  const std::vector<Elf64_Phdr> segments = ReadSegments(image, *header);
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& segment : segments) {
    // When several dynamic segments are present, the last one is used.
    if (segment.p_type == PT_DYNAMIC)
      dynamic = &segment;
  }
  if (!dynamic)
    return std::nullopt;
  std::vector<uint64_t> needed;
  std::optional<uint64_t> strings;
  // Entries are read until DT_NULL or the segment's file size runs out; a later DT_STRTAB replaces
  // an earlier one, and one outside every loadable segment leaves strings empty.
  for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic->p_filesz; at += sizeof(Elf64_Dyn)) {
    std::optional<Elf64_Dyn> entry = ReadAt<Elf64_Dyn>(image, dynamic->p_offset + at);
    if (!entry)
      return std::nullopt;
    if (entry->d_tag == DT_NULL)
      break;
    if (entry->d_tag == DT_NEEDED)
      needed.push_back(entry->d_un.d_val);
    else if (entry->d_tag == DT_STRTAB)
      strings = FileOffsetOf(segments, entry->d_un.d_ptr);
  }
  if (!strings)
    return std::nullopt;
  std::vector<std::string> names;
  for (uint64_t offset : needed) {
    std::optional<std::string> name = ReadString(image, *strings + offset);
    if (!name)
      return std::nullopt;
    names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace platform
