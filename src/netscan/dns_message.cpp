/*
 * Converts between Message values and DNS packets. encode sends the header, the questions and the
 * three record sections through one Writer; decode walks the same order with one Reader, whose
 * position carries the progress from step to step. Both classes have a name() that maps between
 * dotted, backslash-escaped text and length-prefixed labels; the reading one also follows
 * compression pointers, which the writing one does not produce. The first failure ends the whole
 * call, so a caller gets an error instead of a partial message.
 */
#include "netscan/dns_message.h"

#include <optional>

namespace fixdesk::netscan::dns {
namespace {

constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 255;
// Jumps already go strictly backwards; this bounds the work spent on a long chain of pointers. The
// 65th jump fails.
constexpr int kMaxJumps = 64;

base::Error malformed(const char* what) {
  return base::Error(std::string("malformed dns message: ") + what);
}

class Writer {
 public:
  void u8(std::uint8_t v) { out.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
  }
  void bytes(const std::vector<std::uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }

  // A backslash makes the next character part of the label, so "a\.b.local." gives the labels
  // "a.b" and "local". A missing final dot changes nothing, and empty text is written as the root.
  // Labels ahead of a refused one are already in out, so the buffer is of no use after an error.
  base::Result<void> name(std::string_view text) {
    std::vector<std::string> labels;
    std::string label;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\\' && i + 1 < text.size()) {
        label += text[++i];
      } else if (c == '.') {
        labels.push_back(std::move(label));
        // A moved-from string holds an unspecified value, so it is emptied before the next label
        // grows in it.
        label.clear();
      } else {
        label += c;
      }
    }
    if (!label.empty()) labels.push_back(std::move(label));
    // Starts at 1 for the closing zero byte; each label adds its length byte too, so "a.local."
    // counts 1 + 2 + 6 = 9.
    std::size_t total = 1;
    for (const auto& l : labels) {
      if (l.empty()) {
        if (labels.size() == 1) break;  // the root name "."
        return base::fail(malformed("empty label"));
      }
      if (l.size() > kMaxLabel) return base::fail(malformed("label too long"));
      total += l.size() + 1;
      if (total > kMaxName) return base::fail(malformed("name too long"));
      u8(static_cast<std::uint8_t>(l.size()));
      out.insert(out.end(), l.begin(), l.end());
    }
    u8(0);
    return {};
  }

  std::vector<std::uint8_t> out;
};

// The data goes into a second Writer because its length comes before it in the packet. For PTR,
// SRV, A and TXT only the decoded fields are written; changing raw affects other types alone.
base::Result<void> writeRecord(Writer& w, const Record& r) {
  if (auto ok = w.name(r.name); !ok) return ok;
  w.u16(r.type);
  w.u16(r.klass);
  w.u32(r.ttl);
  Writer data;
  switch (r.type) {
    case kTypePTR:
      if (auto ok = data.name(r.target); !ok) return ok;
      break;
    case kTypeSRV:
      data.u16(r.priority);
      data.u16(r.weight);
      data.u16(r.port);
      if (auto ok = data.name(r.target); !ok) return ok;
      break;
    case kTypeA:
      for (auto b : r.ipv4) data.u8(b);
      break;
    case kTypeTXT:
      for (const auto& t : r.texts) {
        if (t.size() > 255) return base::fail(malformed("text too long"));
        data.u8(static_cast<std::uint8_t>(t.size()));
        data.out.insert(data.out.end(), t.begin(), t.end());
      }
      // TXT data holds at least one string, so an empty list becomes a single zero length byte.
      // Decoding that yields one empty text, not an empty list.
      if (r.texts.empty()) data.u8(0);
      break;
    default:
      data.bytes(r.raw);
  }
  if (data.out.size() > 0xffff) return base::fail(malformed("record data too long"));
  w.u16(static_cast<std::uint16_t>(data.out.size()));
  w.bytes(data.out);
  return {};
}

// Cursor over a packet it does not own, so the bytes must outlive it. u8 and u16 leave the
// position alone when they fail, but u32 may already have taken its upper half. seek and bytes
// rely on the caller for a range inside the packet.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> p) : p_(p) {}

  bool u8(std::uint8_t& v) {
    if (pos_ + 1 > p_.size()) return false;
    v = p_[pos_++];
    return true;
  }
  bool u16(std::uint16_t& v) {
    if (pos_ + 2 > p_.size()) return false;
    v = static_cast<std::uint16_t>((p_[pos_] << 8) | p_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::uint16_t hi = 0, lo = 0;
    if (!u16(hi) || !u16(lo)) return false;
    v = (std::uint32_t{hi} << 16) | lo;
    return true;
  }

  // A name at the current position; compression pointers must point strictly before the
  // sequence that holds them, so every jump goes backwards and loops cannot form.
  base::Result<std::string> name() {
    std::string out;
    std::size_t cur = pos_;
    std::size_t sequenceStart = pos_;
    std::optional<std::size_t> resume;
    std::size_t wireLength = 1;
    int jumps = 0;
    for (;;) {
      if (cur >= p_.size()) return base::fail(malformed("name runs past the end"));
      const std::uint8_t len = p_[cur];
      if ((len & 0xc0) == 0xc0) {
        if (cur + 1 >= p_.size()) return base::fail(malformed("pointer runs past the end"));
        // The low six bits and the next byte form an offset from the start of the packet: 0xc0
        // 0x0c leads to 12.
        const std::size_t target = (std::size_t{len & 0x3fu} << 8) | p_[cur + 1];
        // The limit is the start of the current run of labels, not the pointer itself. With a
        // one-letter label at 12 and a pointer at 14 back to 12, the target lies before the
        // pointer but not before sequenceStart, so it fails.
        if (target >= sequenceStart) return base::fail(malformed("pointer does not point backwards"));
        if (++jumps > kMaxJumps) return base::fail(malformed("too many pointers"));
        // Only the first pointer sets where reading goes on: one at offset 30 leaves the position
        // at 32, wherever later jumps lead.
        if (!resume) resume = cur + 2;
        sequenceStart = cur = target;
        continue;
      }
      if ((len & 0xc0) != 0) return base::fail(malformed("unknown label type"));
      if (len == 0) {
        ++cur;
        break;
      }
      if (cur + 1 + len > p_.size()) return base::fail(malformed("label runs past the end"));
      // Counts the expanded name across jumps, so a short packet cannot unfold into a name beyond
      // the limit.
      wireLength += len + 1u;
      if (wireLength > kMaxName) return base::fail(malformed("name too long"));
      for (std::size_t i = cur + 1; i < cur + 1 + len; ++i) {
        const char c = static_cast<char>(p_[i]);
        // Escaping keeps a dot inside a label apart from a separator, which lets the writer
        // restore the same labels.
        if (c == '.' || c == '\\') out += '\\';
        out += c;
      }
      out += '.';
      cur += 1 + len;
    }
    pos_ = resume.value_or(cur);
    if (out.empty()) out = ".";
    return out;
  }

  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }
  std::size_t size() const { return p_.size(); }
  std::span<const std::uint8_t> bytes(std::size_t from, std::size_t n) const { return p_.subspan(from, n); }

 private:
  std::span<const std::uint8_t> p_;
  std::size_t pos_ = 0;
};

// The end must lie within the packet, which readRecords checks first. Names are read against the
// whole packet because a pointer may lead to earlier bytes; the position afterwards shows whether
// the record was overrun. The final seek skips bytes left over behind a target.
base::Result<void> readRecordData(Reader& r, Record& rec, std::size_t end) {
  const std::size_t start = r.pos();
  auto raw = r.bytes(start, end - start);
  // Kept for every type, though a compressed target in these bytes makes sense only together with
  // its packet.
  rec.raw.assign(raw.begin(), raw.end());
  switch (rec.type) {
    case kTypePTR:
    case kTypeSRV: {
      if (rec.type == kTypeSRV && (!r.u16(rec.priority) || !r.u16(rec.weight) || !r.u16(rec.port)))
        return base::fail(malformed("short service record"));
      auto target = r.name();
      if (!target) return base::fail(target.error());
      if (r.pos() > end) return base::fail(malformed("name runs past its record"));
      rec.target = std::move(*target);
      break;
    }
    case kTypeA:
      if (end - start != 4) return base::fail(malformed("address record of wrong length"));
      for (std::size_t i = 0; i < 4; ++i) rec.ipv4[i] = raw[i];
      break;
    case kTypeTXT:
      for (std::size_t i = 0; i < raw.size();) {
        const std::size_t n = raw[i];
        if (i + 1 + n > raw.size()) return base::fail(malformed("text runs past its record"));
        rec.texts.emplace_back(reinterpret_cast<const char*>(raw.data()) + i + 1, n);
        i += 1 + n;
      }
      break;
    default:
      break;
  }
  r.seek(end);
  return {};
}

// The count is the packet's own claim, so nothing is reserved for it; a count of 65535 in a short
// packet fails at the first record that is not there.
base::Result<void> readRecords(Reader& r, std::uint16_t count, std::vector<Record>& out) {
  for (std::uint16_t i = 0; i < count; ++i) {
    Record rec;
    auto name = r.name();
    if (!name) return base::fail(name.error());
    rec.name = std::move(*name);
    std::uint16_t length = 0;
    if (!r.u16(rec.type) || !r.u16(rec.klass) || !r.u32(rec.ttl) || !r.u16(length))
      return base::fail(malformed("record runs past the end"));
    if (r.pos() + length > r.size()) return base::fail(malformed("record data runs past the end"));
    if (auto ok = readRecordData(r, rec, r.pos() + length); !ok) return ok;
    out.push_back(std::move(rec));
  }
  return {};
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode(const Message& m) {
  Writer w;
  w.u16(m.id);
  w.u16(m.flags);
  for (std::size_t n : {m.questions.size(), m.answers.size(), m.authorities.size(), m.additionals.size()}) {
    if (n > 0xffff) return base::fail(malformed("too many entries"));
    w.u16(static_cast<std::uint16_t>(n));
  }
  for (const auto& q : m.questions) {
    if (auto ok = w.name(q.name); !ok) return base::fail(ok.error());
    w.u16(q.type);
    w.u16(q.klass);
  }
  for (const auto* section : {&m.answers, &m.authorities, &m.additionals})
    for (const auto& r : *section)
      if (auto ok = writeRecord(w, r); !ok) return base::fail(ok.error());
  // A member is not moved implicitly on return, so without the move the whole packet would be
  // copied.
  return std::move(w.out);
}

// Bytes after the last counted record are ignored.
base::Result<Message> decode(std::span<const std::uint8_t> packet) {
  Reader r(packet);
  Message m;
  std::uint16_t qd = 0, an = 0, ns = 0, ar = 0;
  if (!r.u16(m.id) || !r.u16(m.flags) || !r.u16(qd) || !r.u16(an) || !r.u16(ns) || !r.u16(ar))
    return base::fail(malformed("short header"));
  for (std::uint16_t i = 0; i < qd; ++i) {
    Question q;
    auto name = r.name();
    if (!name) return base::fail(name.error());
    q.name = std::move(*name);
    if (!r.u16(q.type) || !r.u16(q.klass)) return base::fail(malformed("question runs past the end"));
    m.questions.push_back(std::move(q));
  }
  if (auto ok = readRecords(r, an, m.answers); !ok) return base::fail(ok.error());
  if (auto ok = readRecords(r, ns, m.authorities); !ok) return base::fail(ok.error());
  if (auto ok = readRecords(r, ar, m.additionals); !ok) return base::fail(ok.error());
  return m;
}

// Compares the escaped text as it stands, so both names need the same form: "local" and "local."
// differ.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace fixdesk::netscan::dns
