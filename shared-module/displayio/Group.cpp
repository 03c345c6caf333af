// Groups: layer membership, transform propagation down the tree, hiding,
// the refresh areas of the subtree and front-to-back compositing.
#include "shared-bindings/displayio/Group.h"

#include "py/objtype.h"
#include "py/objseq.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/vectorio/__init__.h"

// Keeps a tree of layers and lets the display code move, hide, refresh and draw it as one. Changes
// flow downwards: a group combines its parent's transform with its own position and scale and
// passes the result to its members, and hiding travels the same way. For a refresh, areas are
// collected from the tree, pixels are filled from the last member to the first, and finish_refresh
// then clears the change records. A layer can have only one parent, because it stores one absolute
// transform; in_group guards this.
const displayio_buffer_transform_t displayio_null_transform = {0, 0, 1, 1, 1, 0, 0, false, false, false};

// The draw protocol of a layer that offers it, with its native self.
static const vectorio_draw_protocol_t *draw_protocol_of(vx_obj_t layer, vx_obj_t *native) {
    // The protocol lookup takes the object as the program sees it, but the protocol's functions
    // work on the native self, so that is fetched here and used for every later call.
    const vectorio_draw_protocol_t *p =
        static_cast<const vectorio_draw_protocol_t *>(vx_proto_get(VX_QSTR_protocol_draw, layer));
    if (p != nullptr) {
        *native = p->draw_get_protocol_self(layer);
    }
    return p;
}

// What kind a member is. Tile grids and groups are tested by exact type
// first: the common case needs no protocol or base-class search.
enum layer_kind_t { LAYER_NONE, LAYER_DRAW, LAYER_TILEGRID, LAYER_GROUP };

// The result of classifying a member. Only the fields that belong to kind may be used: draw and
// draw_self together, or tilegrid, or group.
struct layer_t {
    layer_kind_t kind;
    const vectorio_draw_protocol_t *draw;
    vx_obj_t draw_self;
    displayio_tilegrid_t *tilegrid;
    displayio_group_t *group;
};

// Tests run from cheap to costly. After the exact types comes the draw protocol, then the searches
// for subclasses of tile grid and group, so an object that offers the protocol counts as a draw
// layer even if it also derives from one of them. Anything else stays LAYER_NONE, which add_layer
// refuses.
static layer_t layer_of(vx_obj_t obj) {
    layer_t l = {LAYER_NONE, nullptr, VX_OBJ_NULL, nullptr, nullptr};
    if (vx_obj_is_type(obj, &displayio_tilegrid_type)) {
        l.kind = LAYER_TILEGRID;
        l.tilegrid = VX_OBJ_TO_PTR<displayio_tilegrid_t>(obj);
    } else if (vx_obj_is_type(obj, &displayio_group_type)) {
        l.kind = LAYER_GROUP;
        l.group = VX_OBJ_TO_PTR<displayio_group_t>(obj);
    } else if ((l.draw = draw_protocol_of(obj, &l.draw_self)) != nullptr) {
        l.kind = LAYER_DRAW;
    } else if ((l.tilegrid = displayio_tilegrid_maybe(obj)) != nullptr) {
        l.kind = LAYER_TILEGRID;
    } else if ((l.group = displayio_group_maybe(obj)) != nullptr) {
        l.kind = LAYER_GROUP;
    }
    return l;
}

static void check_readonly(displayio_group_t *self) {
    if (self->readonly) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Read-only"));
    }
}

void displayio_group_construct(displayio_group_t *self, vx_obj_list_t *members, uint32_t scale, int16_t x,
                               int16_t y) {
    self->members = members;
    self->absolute_transform = displayio_null_transform;
    // Until it is attached, the group behaves as if its parent had scale 1, so its steps equal its
    // own scale. Attaching recomputes the transform from the real parent.
    self->absolute_transform.dx = (int32_t)scale;
    self->absolute_transform.dy = (int32_t)scale;
    self->absolute_transform.scale = scale;
    self->parent_dx = 1;
    self->parent_dy = 1;
    self->parent_scale = 1;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->x = x;
    self->y = y;
    self->scale = (uint16_t)scale;
    self->item_removed = false;
    self->in_group = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->readonly = false;
}

static void update_member_transforms(displayio_group_t *self) {
    vx_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        layer_t l = layer_of(m->items[i]);
        switch (l.kind) {
            case LAYER_DRAW:
                l.draw->draw_protocol_impl->draw_update_transform(l.draw_self, &self->absolute_transform);
                break;
            case LAYER_TILEGRID:
                displayio_tilegrid_update_transform(l.tilegrid, &self->absolute_transform);
                break;
            case LAYER_GROUP:
                displayio_group_update_transform(l.group, &self->absolute_transform);
                break;
            default:
                break;
        }
    }
}

// Attaches the group below a parent transform, or detaches it when parent is null. Detaching only
// clears in_group: the old transform and the members stay as they are until the group is attached
// again.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent) {
    // Trees too deep for the machine stack are refused while they are built.
    vx_stack_check();
    self->in_group = parent != nullptr;
    if (parent != nullptr) {
        displayio_buffer_transform_t *abs = &self->absolute_transform;
        // The parent's steps are remembered so that set_x, set_y and set_scale can later update
        // the absolute transform without access to the parent.
        self->parent_dx = parent->dx;
        self->parent_dy = parent->dy;
        self->parent_scale = parent->scale;
        // Under a transposed parent the group's y runs along the screen's x axis and its x along
        // the screen's y. With x 10, y 3 and parent steps of 2, the offsets are 20 and 6 normally,
        // but 6 and 20 when transposed.
        int32_t along_x = parent->transpose_xy ? self->y : self->x;
        int32_t along_y = parent->transpose_xy ? self->x : self->y;
        // Widening to 64 bits before multiplying keeps the product of a 16-bit position and a
        // 32-bit step from overflowing.
        abs->x = displayio_offset_add(parent->x, (int64_t)along_x * parent->dx);
        abs->y = displayio_offset_add(parent->y, (int64_t)along_y * parent->dy);
        // Scales multiply down the tree: a group of scale 3 under a parent step of 2 gets a step
        // of 6. A negative parent step stays negative, so the direction is inherited too.
        abs->dx = displayio_scale_mul(self->scale, parent->dx);
        abs->dy = displayio_scale_mul(self->scale, parent->dy);
        abs->scale = (uint32_t)displayio_scale_mul(self->scale, (int32_t)parent->scale);
        abs->mirror_x = parent->mirror_x;
        abs->mirror_y = parent->mirror_y;
        abs->transpose_xy = parent->transpose_xy;
        update_member_transforms(self);
    }
}

bool common_hal_displayio_group_get_hidden(displayio_group_t *self) {
    return self->hidden;
}

// Tells every member whether an ancestor hides it.
static void set_members_hidden_by_parent(displayio_group_t *self, bool hidden) {
    vx_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        layer_t l = layer_of(m->items[i]);
        switch (l.kind) {
            case LAYER_DRAW:
                // Draw layers are not told the hidden state; they are only marked dirty, and a
                // hidden group skips them when filling.
                l.draw->draw_protocol_impl->draw_set_dirty(l.draw_self);
                break;
            case LAYER_TILEGRID:
                displayio_tilegrid_set_hidden_by_parent(l.tilegrid, hidden);
                break;
            case LAYER_GROUP:
                displayio_group_set_hidden_by_parent(l.group, hidden);
                break;
            default:
                break;
        }
    }
}

// A group is invisible if it or an ancestor is hidden, and its members hold the combined state.
// When an ancestor already hides this group, the members' state does not change, so only the flag
// is stored.
void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden) {
    if (self->hidden == hidden) {
        return;
    }
    check_readonly(self);
    self->hidden = hidden;
    if (!self->hidden_by_parent) {
        set_members_hidden_by_parent(self, hidden);
    }
}

void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden) {
    if (self->hidden_by_parent == hidden) {
        return;
    }
    check_readonly(self);
    self->hidden_by_parent = hidden;
    // If the group is hidden itself, its members already count as hidden and must stay so. Showing
    // the ancestor again therefore does not reveal them.
    if (!self->hidden) {
        set_members_hidden_by_parent(self, hidden);
    }
}

uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self) {
    return self->scale;
}

void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale) {
    if (self->scale == scale) {
        return;
    }
    check_readonly(self);
    displayio_buffer_transform_t *abs = &self->absolute_transform;
    // Computed afresh from the remembered parent steps instead of from the old absolute ones: with
    // a parent step of 2, going from scale 2 to 3 gives 6.
    abs->dx = displayio_scale_mul((int32_t)scale, self->parent_dx);
    abs->dy = displayio_scale_mul((int32_t)scale, self->parent_dy);
    abs->scale = (uint32_t)displayio_scale_mul((int32_t)scale, (int32_t)self->parent_scale);
    self->scale = (uint16_t)scale;
    update_member_transforms(self);
}

int16_t common_hal_displayio_group_get_x(displayio_group_t *self) {
    return self->x;
}

void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    check_readonly(self);
    displayio_buffer_transform_t *abs = &self->absolute_transform;
    // Only the difference is added, as the absolute offset already holds the parent's position.
    // Moving x from 10 to 14 under a parent step of 2 shifts the offset by 8. The parent's step is
    // used, not the group's own, because a group's scale does not affect its own position.
    int64_t delta = (int64_t)x - self->x;
    if (abs->transpose_xy) {
        abs->y = displayio_offset_add(abs->y, self->parent_dy * delta);
    } else {
        abs->x = displayio_offset_add(abs->x, self->parent_dx * delta);
    }
    self->x = x;
    update_member_transforms(self);
}

int16_t common_hal_displayio_group_get_y(displayio_group_t *self) {
    return self->y;
}

void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    check_readonly(self);
    displayio_buffer_transform_t *abs = &self->absolute_transform;
    int64_t delta = (int64_t)y - self->y;
    // The mirror case of set_x: y moves the group along the screen's x axis when transposed.
    if (abs->transpose_xy) {
        abs->x = displayio_offset_add(abs->x, self->parent_dx * delta);
    } else {
        abs->y = displayio_offset_add(abs->y, self->parent_dy * delta);
    }
    self->y = y;
    update_member_transforms(self);
}

// True when `group` is `target` or holds it somewhere below.
static bool group_reaches(displayio_group_t *group, displayio_group_t *target) {
    // The recursion goes as deep as the tree does, so the stack is checked at every level.
    vx_stack_check();
    if (group == target) {
        return true;
    }
    vx_obj_list_t *m = group->members;
    for (size_t i = 0; i < m->len; i++) {
        layer_t l = layer_of(m->items[i]);
        if (l.kind == LAYER_GROUP && group_reaches(l.group, target)) {
            return true;
        }
    }
    return false;
}

// Checks a new layer and attaches it, without touching the member list; the callers do that
// afterwards. A layer refused as already placed or of the wrong kind therefore leaves the list as
// it was.
static void add_layer(displayio_group_t *self, vx_obj_t layer_obj) {
    check_readonly(self);
    layer_t l = layer_of(layer_obj);
    switch (l.kind) {
        case LAYER_DRAW:
            // The call both marks the layer and reports whether it was marked before, so true
            // means it already has a parent.
            if (l.draw->draw_protocol_impl->draw_set_in_group(l.draw_self, true)) {
                vx_raise_ValueError(VX_ERROR_TEXT("Layer already in a group"));
            }
            l.draw->draw_protocol_impl->draw_update_transform(l.draw_self, &self->absolute_transform);
            return;
        case LAYER_TILEGRID:
            if (l.tilegrid->in_group) {
                vx_raise_ValueError(VX_ERROR_TEXT("Layer already in a group"));
            }
            displayio_tilegrid_update_transform(l.tilegrid, &self->absolute_transform);
            // The layer takes over the combined hidden state, so one added to a hidden group, or
            // below a hidden ancestor, starts out hidden.
            displayio_tilegrid_set_hidden_by_parent(l.tilegrid, self->hidden || self->hidden_by_parent);
            return;
        case LAYER_GROUP:
            if (l.group->in_group) {
                vx_raise_ValueError(VX_ERROR_TEXT("Layer already in a group"));
            }
            // A group inside itself would make every walk of the tree endless.
            if (group_reaches(l.group, self)) {
                vx_raise_ValueError(VX_ERROR_TEXT("A group cannot contain itself"));
            }
            displayio_group_update_transform(l.group, &self->absolute_transform);
            displayio_group_set_hidden_by_parent(l.group, self->hidden || self->hidden_by_parent);
            return;
        default:
            vx_raise_ValueError(VX_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
    }
}

// The screen area a layer was last drawn at, if any.
static bool layer_previous_area(const layer_t &l, displayio_area_t *area) {
    switch (l.kind) {
        case LAYER_DRAW:
            return l.draw->draw_protocol_impl->draw_get_dirty_area(l.draw_self, area);
        case LAYER_TILEGRID:
            return displayio_tilegrid_get_previous_area(l.tilegrid, area);
        case LAYER_GROUP:
            return displayio_group_get_previous_area(l.group, area);
        default:
            return false;
    }
}

// Joins the members' last drawn areas into one bounding rectangle, plus the pending dirty area.
// When it returns false, nothing was found and area has not been written.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area) {
    bool first = true;
    vx_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        displayio_area_t layer_area;
        if (!layer_previous_area(layer_of(m->items[i]), &layer_area)) {
            continue;
        }
        // The first area is copied, since area holds no valid value to join with yet.
        if (first) {
            displayio_area_copy(&layer_area, area);
            first = false;
        } else {
            displayio_area_union(area, &layer_area, area);
        }
    }
    if (self->item_removed) {
        if (first) {
            displayio_area_copy(&self->dirty_area, area);
            first = false;
        } else {
            displayio_area_union(area, &self->dirty_area, area);
        }
    }
    return !first;
}

// Adds an area that must be redrawn because what was drawn there changed
// (a layer went away or the stacking order moved).
void displayio_group_mark_dirty(displayio_group_t *self, const displayio_area_t *area) {
    // item_removed also tells whether dirty_area holds anything valid. The first area replaces
    // what an earlier refresh left there, later ones widen it: (0, 0, 10, 10) and (20, 20, 30, 30)
    // become (0, 0, 30, 30).
    if (self->item_removed) {
        displayio_area_union(&self->dirty_area, area, &self->dirty_area);
    } else {
        displayio_area_copy(area, &self->dirty_area);
    }
    self->item_removed = true;
}

// Detaches a layer and notes where it was drawn, but leaves it in the member list for the caller
// to overwrite or close up.
static void remove_layer(displayio_group_t *self, size_t index) {
    check_readonly(self);
    layer_t l = layer_of(self->members->items[index]);
    displayio_area_t area;
    bool rendered = false;
    switch (l.kind) {
        case LAYER_DRAW:
            // The area is asked for before the layer is detached, so the answer does not depend on
            // what detaching changes in it.
            rendered = l.draw->draw_protocol_impl->draw_get_dirty_area(l.draw_self, &area);
            l.draw->draw_protocol_impl->draw_set_in_group(l.draw_self, false);
            l.draw->draw_protocol_impl->draw_update_transform(l.draw_self, nullptr);
            break;
        case LAYER_TILEGRID:
            rendered = displayio_tilegrid_get_previous_area(l.tilegrid, &area);
            displayio_tilegrid_update_transform(l.tilegrid, nullptr);
            break;
        case LAYER_GROUP:
            rendered = displayio_group_get_previous_area(l.group, &area);
            displayio_group_update_transform(l.group, nullptr);
            break;
        default:
            break;
    }
    // A layer that was never drawn leaves nothing on the screen to repair.
    if (rendered) {
        displayio_group_mark_dirty(self, &area);
    }
}

// The index may be at most the current length; the length itself appends.
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, vx_obj_t layer) {
    add_layer(self, layer);
    vx_obj_list_t *m = self->members;
    // The placeholder grows the list by one, then members move up from the end so that none is
    // overwritten: inserting L at 1 into a, b, c gives a, L, b, c.
    vx_obj_list_append(VX_OBJ_FROM_PTR(m), vx_const_none);
    for (size_t i = m->len - 1; i > index; i--) {
        m->items[i] = m->items[i - 1];
    }
    m->items[index] = layer;
}

size_t common_hal_displayio_group_get_len(displayio_group_t *self) {
    return self->members->len;
}

vx_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index) {
    return self->members->items[index];
}

void common_hal_displayio_group_set(displayio_group_t *self, size_t index, vx_obj_t layer) {
    // The new layer is attached first: if it is refused, the old one is still in place and
    // attached. A member cannot replace itself, since it already counts as being in a group.
    add_layer(self, layer);
    remove_layer(self, index);
    self->members->items[index] = layer;
}

vx_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index) {
    // This has to come before the shift, because it looks the layer up by its index. Popping 1
    // from a, b, c then shifts to a, c, c, and the length is cut to 2.
    remove_layer(self, index);
    vx_obj_list_t *m = self->members;
    vx_obj_t layer = m->items[index];
    for (size_t i = index; i + 1 < m->len; i++) {
        m->items[i] = m->items[i + 1];
    }
    vx_obj_list_set_len(VX_OBJ_FROM_PTR(m), m->len - 1);
    return layer;
}

// Compares object identity, not equality, and returns -1 when the layer is not a member.
vx_int_t common_hal_displayio_group_index(displayio_group_t *self, vx_obj_t layer) {
    vx_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        if (m->items[i] == layer) {
            return (vx_int_t)i;
        }
    }
    return -1;
}

// Reordering the layers changes which one shows where they overlap: what
// they last drew is redrawn.
void common_hal_displayio_group_sort(displayio_group_t *self, vx_obj_t key, bool reverse) {
    check_readonly(self);
    vx_obj_list_sort_in_place(VX_OBJ_FROM_PTR(self->members), key, reverse);
    displayio_area_t area;
    vx_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        if (layer_previous_area(layer_of(m->items[i]), &area)) {
            displayio_group_mark_dirty(self, &area);
        }
    }
}

// Later members lie in front, so they are filled first; the shared mask carries what is already
// covered on to the layers behind. The walk stops as soon as a layer reports the area full. A
// hidden group returns false, so whatever lies behind it still gets drawn.
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    if (self->hidden) {
        return false;
    }
    vx_obj_list_t *m = self->members;
    for (size_t i = m->len; i-- > 0;) {
        layer_t l = layer_of(m->items[i]);
        bool full = false;
        switch (l.kind) {
            case LAYER_DRAW:
                full = l.draw->draw_protocol_impl->draw_fill_area(l.draw_self, colorspace, area, mask, buffer);
                break;
            case LAYER_TILEGRID:
                full = displayio_tilegrid_fill_area(l.tilegrid, colorspace, area, mask, buffer);
                break;
            case LAYER_GROUP:
                full = displayio_group_fill_area(l.group, colorspace, area, mask, buffer);
                break;
            default:
                break;
        }
        if (full) {
            return true;
        }
    }
    return false;
}

// Drops rectangles of the list from head up to (not including) tail that
// lie inside another of them; returns the new head.
static displayio_area_t *prune(displayio_area_t *head, displayio_area_t *tail) {
    // Working on the links instead of the nodes lets the first node be dropped like any other, by
    // changing head.
    displayio_area_t **link_a = &head;
    while (*link_a != tail) {
        displayio_area_t *a = *link_a;
        bool a_dropped = false;
        displayio_area_t **link_b = &a->next;
        while (*link_b != tail) {
            displayio_area_t *b = *link_b;
            // Of two equal rectangles the later one goes here, and the break below keeps a dropped
            // one from being compared further, so one of them always survives. After unlinking b,
            // link_b already points at its successor and must not advance.
            if (displayio_area_contains(a, b)) {
                *link_b = b->next;
                continue;
            }
            if (displayio_area_contains(b, a)) {
                *link_a = a->next;
                a_dropped = true;
                break;
            }
            link_b = &b->next;
        }
        // When a was dropped, link_a already leads to the node after it; advancing as well would
        // skip that one.
        if (!a_dropped) {
            link_a = &a->next;
        }
    }
    return head;
}

// Puts this subtree's areas in front of tail and returns the new head. The group's own node is its
// dirty_area, so nothing is allocated, and collecting again relinks it. Unlike filling, this does
// not test hidden, so members of a group that was just hidden can still report the areas to be
// redrawn.
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail) {
    displayio_area_t *head = tail;
    if (self->item_removed) {
        self->dirty_area.next = head;
        head = &self->dirty_area;
    }
    vx_obj_list_t *m = self->members;
    for (size_t i = m->len; i-- > 0;) {
        layer_t l = layer_of(m->items[i]);
        switch (l.kind) {
            case LAYER_DRAW:
                head = l.draw->draw_protocol_impl->draw_get_refresh_areas(l.draw_self, head);
                break;
            case LAYER_TILEGRID:
                if (!l.tilegrid->rendered_hidden) {
                    head = displayio_tilegrid_get_refresh_areas(l.tilegrid, head);
                }
                break;
            case LAYER_GROUP:
                head = displayio_group_get_refresh_areas(l.group, head);
                break;
            default:
                break;
        }
    }
    // Only the areas added here are compared; those from tail on belong to the caller, whose own
    // pruning covers them if it is a group.
    return prune(head, tail);
}

void displayio_group_finish_refresh(displayio_group_t *self) {
    // Clearing the flag is enough to discard dirty_area, since its contents are used only while
    // the flag is set.
    self->item_removed = false;
    vx_obj_list_t *m = self->members;
    for (size_t i = m->len; i-- > 0;) {
        layer_t l = layer_of(m->items[i]);
        switch (l.kind) {
            case LAYER_DRAW:
                l.draw->draw_protocol_impl->draw_finish_refresh(l.draw_self);
                break;
            case LAYER_TILEGRID:
                displayio_tilegrid_finish_refresh(l.tilegrid);
                break;
            case LAYER_GROUP:
                displayio_group_finish_refresh(l.group);
                break;
            default:
                break;
        }
    }
}
