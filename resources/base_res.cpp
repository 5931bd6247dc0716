// Construction, registry and lookup of resources.
#include "resources/base_res.h"

#include "resources/resource_name_hash.h"

#include <wx/log.h>

#include <string>

// Both pointers are constant-initialised, so a resource constructed during static initialisation
// already finds a valid empty registry.
base_res_t* base_res_t::all_resources = nullptr;
base_res_t** base_res_t::name_table = nullptr;

namespace {

std::u16string_view name_view(const char16_t* name)
{
    return name ? std::u16string_view(name) : std::u16string_view();
}

// Exact comparison of a stored name with a run of units of another width.
template <typename Unit>
bool name_equals(const char16_t* name, const Unit* units, std::size_t count)
{
    // A null name counts as empty, matching what name_view hashes for it.
    if (!name)
        return count == 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The terminator test stops the loop inside a stored name shorter than the wanted text, so
        // nothing past its end is read.
        if (name[i] == 0 || static_cast<std::uint32_t>(name[i]) != static_cast<std::uint32_t>(units[i]))
            return false;
    }
    // Refuses a stored name that merely begins with the wanted text, such as GAIN_X for GAIN.
    return name[count] == 0;
}

bool fits_single_units(const wxString& text)
{
    for (wxUniChar c : text) {
        if (c.GetValue() > 0xffff)
            return false;
    }
    return true;
}

std::u16string to_utf16(const wxString& text)
{
    std::u16string units;
    for (wxUniChar c : text) {
        const std::uint32_t code = c.GetValue();
        if (code > 0xffff) {
            // Splits a code into a surrogate pair: 0x1f600 leaves 0xf600, whose top bits give
            // 0xd83d and whose low ten bits give 0xde00.
            units += static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}

}  // namespace

base_res_t::base_res_t(const char16_t* name, std::uint32_t flags, std::int32_t group)
    : name(name), flags(flags), group(group)
{
    link_into_registry();
}

base_res_t::~base_res_t()
{
    unlink_from_registry();
    release_registrations();
}

void base_res_t::link_into_registry()
{
    // The first resource creates the table, zeroed by the trailing parentheses;
    // unlink_from_registry frees it with the last one, so a later resource starts afresh.
    if (!name_table)
        name_table = new base_res_t*[bucket_count]();
    next_all = all_resources;
    all_resources = this;
    const std::uint32_t bucket = bucket_of(name_view(name));
    // Insertion at the head is what makes find_resource return the newest of two resources sharing
    // a name.
    next_in_bucket = name_table[bucket];
    name_table[bucket] = this;
}

// Resources are normally destroyed all together, newest first, which makes each one the
// head of its lists; a resource destroyed alone is unlinked just as safely.
void base_res_t::unlink_from_registry()
{
    // Walking the address of each link lets one assignment remove the head or a later element
    // alike.
    for (base_res_t** link = &all_resources; *link; link = &(*link)->next_all) {
        if (*link == this) {
            *link = next_all;
            break;
        }
    }
    if (name_table) {
        // The bucket is computed again from the name, so the name's text must still be alive and
        // unchanged when the resource is destroyed.
        for (base_res_t** link = &name_table[bucket_of(name_view(name))]; *link; link = &(*link)->next_in_bucket) {
            if (*link == this) {
                *link = next_in_bucket;
                break;
            }
        }
    }
    // A resource left on this list would leave the commit pass with a pointer to a destroyed
    // object.
    if (on_queued_list) {
        for (base_res_t** link = &queued_resources; *link; link = &(*link)->next_queued) {
            if (*link == this) {
                *link = next_queued;
                break;
            }
        }
    }
    if (!all_resources) {
        delete[] name_table;
        name_table = nullptr;
    }
}

void base_res_t::release_registrations()
{
    while (procs) {
        worry_entry* entry = procs;
        // The list moves on before the entry is given up, so procs never leads to an entry already
        // released.
        procs = entry->next;
        release_worry_entry(entry);
    }
    proc_count = 0;
    // Entries may still be linked into a run queue, so while one exists their memory is kept;
    // delete_all_resources frees them after clearing the queue.
    if (!run_queue)
        release_released_entries();
    while (watchers) {
        worry_length_entry* entry = watchers;
        watchers = entry->next;
        delete entry;
    }
}

std::uint32_t base_res_t::bucket_of(std::u16string_view name)
{
    // The mask replaces a modulo and needs a power-of-two bucket count: with 512, hash 1000 lands
    // in bucket 488.
    return resource_name_hash(name.data(), static_cast<std::uint32_t>(name.size())) & (bucket_count - 1);
}

base_res_t* base_res_t::find_resource(std::u16string_view wanted)
{
    if (!name_table)
        return nullptr;
    for (base_res_t* r = name_table[bucket_of(wanted)]; r; r = r->next_in_bucket) {
        // Different names can share a bucket, so the full name decides, not the hash.
        if (name_equals(r->name, wanted.data(), wanted.size()))
            return r;
    }
    return nullptr;
}

base_res_t* base_res_t::find_resource(const wxString& wanted)
{
    if (!name_table)
        return nullptr;
    // Names are UTF-16; characters beyond the first plane take two units there.
    if (!fits_single_units(wanted))
        return find_resource(std::u16string_view(to_utf16(wanted)));
    const wchar_t* units = wanted.wc_str();
    const std::size_t count = wanted.length();
    // Hashes the wide units directly, without a converted copy. resource_name_hash must therefore
    // give wide and 16-bit units of one name the same value, or the search looks in another bucket
    // than link_into_registry used.
    const std::uint32_t bucket = resource_name_hash(units, static_cast<std::uint32_t>(count)) & (bucket_count - 1);
    for (base_res_t* r = name_table[bucket]; r; r = r->next_in_bucket) {
        if (name_equals(r->name, units, count))
            return r;
    }
    return nullptr;
}

void base_res_t::check_out_hash_table()
{
    if (!name_table)
        return;
    for (std::uint32_t bucket = 0; bucket < bucket_count; ++bucket) {
        int occupants = 0;
        for (const base_res_t* r = name_table[bucket]; r; r = r->next_in_bucket)
            ++occupants;
        if (occupants > 0)
            wxLogDebug("Hash slot %d has %d occupants", static_cast<int>(bucket), occupants);
    }
}

void base_res_t::delete_all_resources()
{
    base_res_t* r = all_resources;
    while (r) {
        // The successor is read before the delete destroys the link. Every registered resource
        // must have been created with new, since all of them are deleted here.
        base_res_t* next = r->next_all;
        delete r;
        r = next;
    }
    // The queue pointers must be cleared before the entries are freed, because the destructors
    // above held those entries back while a queue existed.
    run_queue = run_queue_tail = run_cursor = nullptr;
    release_released_entries();
    queued_resources = nullptr;
    nothing_pending = true;
    writes_suspended = false;
    persistence_suppressed = false;
}

void base_res_t::set_parse_callback(parse_callback_t callback)
{
    parse_callback = callback;
}

void base_res_t::set_write_callback(write_callback_t callback)
{
    write_callback = callback;
}

wxString base_res_t::name_text() const
{
    wxString text;
    append_name_text(text);
    return text;
}

void base_res_t::append_name_text(wxString& text) const
{
    // Converted through a buffer on the stack: every line written and every settings key
    // starts with a name, and a buffer on the heap for each cost a tenth of a file's writing.
    const std::u16string_view view = name_view(name);
    wchar_t units[64];
    std::size_t used = 0;
    for (std::size_t i = 0; i < view.size(); ++i) {
        // A full buffer is flushed before the next character is stored, so names longer than 64
        // characters arrive in pieces.
        if (used == std::size(units)) {
            text.append(units, used);
            used = 0;
        }
        char32_t unit = view[i];
        // The bound is checked before the following unit is read; a surrogate without its partner
        // is not joined and passes through as a single unit.
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < view.size() && view[i + 1] >= 0xdc00 && view[i + 1] < 0xe000) {
            unit = 0x10000 + ((unit - 0xd800) << 10) + (view[i + 1] - 0xdc00);
            ++i;
        }
        units[used++] = static_cast<wchar_t>(unit);
    }
    text.append(units, used);
}

wxString base_res_t::get_value_as_string()
{
    // Reached only by kinds that do not override this; the caller gets an empty text along with
    // the logged error.
    wxLogError("Use of the get_value_as_string in base resource.\n");
    return wxString();
}
