// The write-back journal of the VELORDISK partition: makes a page write-back
// (erase, then program every block) atomic against power loss.
//
// Before a partition page is erased, its new content is made durable in a
// small flash area of its own just before the partition (a data slot), and
// a record naming the page, the copy and the copy's checksum is appended to
// a record log there. Once the page is programmed the record is marked
// finished. At start-up, before the volume is mounted, the newest record is
// read: when it is not finished the power was lost inside that write-back,
// and the page is written again from its copy. Copying again is harmless,
// so a cut inside the replay is replayed in turn.
//
// The journal area (16 pages of 4 KiB): pages 0 and 1 hold the record log,
// used in turn (the one not in use is erased when the other fills); pages 2
// to 15 are data slots, used round-robin so that their wear is spread. In
// scratch mode (no RAM for a page cache) the partition's scratch page
// already holds the page's full new content, and the record names it as
// the copy. The volume's layout and block addresses are untouched.
#pragma once

#include <cstdint>

struct flash_area;

// Opens the journal beside the partition (page_size bytes per page, erased
// flash reads erase_value), finds the record log's end and completes a
// write-back that a power loss interrupted. Without a journal area the
// write-backs are made as before, without protection.
void flash_journal_init(const flash_area *partition, uint32_t page_size, uint8_t erase_value,
                        uint32_t scratch_page_address);

// Makes the new content of the partition page at target durable before the
// page is erased: blocks[i] is its i-th 512-byte block (page_size / 512 of
// them). False when it could not be (the write-back then goes ahead without
// protection, after a diagnostic on the kernel log).
bool flash_journal_stage(uint32_t target, uint8_t *const *blocks);
// The same, when the scratch page already holds the page's whole content.
bool flash_journal_stage_scratch(uint32_t target);
// The staged write-back has been made: its record is marked finished.
void flash_journal_finish();

// Counters for tests and benchmarks: write-backs staged, and write-backs
// completed at start-up after a power loss.
uint32_t flash_journal_staged_count();
uint32_t flash_journal_replayed_count();
// For tests that measure what the journal saves: with it off, write-backs
// are made unprotected and nothing is replayed.
void flash_journal_test_disable(bool off);
