/* A desktop's settings daemon for the host tests, as GNOME's, Xfce's and Plasma's publish the
   window scale to X clients (the XSETTINGS protocol):

       vyx-desktop-settings SCALE COMMAND [ARGUMENTS...]

   Owns the settings selection of the display's first screen (_XSETTINGS_S0) with the one integer
   setting Gdk/WindowScalingFactor = SCALE, runs COMMAND while it does, and exits as COMMAND
   does (127 if it could not start it, 126 if the display or the selection could not be had). */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

/* Appends a 16- or 32-bit value in this machine's byte order, which the header names. */
static size_t put16 (unsigned char* at, uint16_t value)
{
    memcpy (at, &value, sizeof value);
    return sizeof value;
}

static size_t put32 (unsigned char* at, uint32_t value)
{
    memcpy (at, &value, sizeof value);
    return sizeof value;
}

/* The settings property: a header (byte order, serial, count), then each setting as its type,
   its name padded to four bytes, the serial of its last change and its value. */
static size_t encodeSettings (unsigned char* data, int32_t scale)
{
    static const char name[] = "Gdk/WindowScalingFactor";
    const uint16_t nameLength = (uint16_t) strlen (name);
    const uint16_t one = 1;
    size_t size = 0;

    data[size++] = *(const unsigned char*) &one == 1 ? LSBFirst : MSBFirst;
    data[size++] = 0;
    data[size++] = 0;
    data[size++] = 0;
    size += put32 (data + size, 0); /* serial */
    size += put32 (data + size, 1); /* one setting */

    data[size++] = 0; /* an integer */
    data[size++] = 0;
    size += put16 (data + size, nameLength);
    memset (data + size, 0, (size_t) ((nameLength + 3) & ~3));
    memcpy (data + size, name, nameLength);
    size += (size_t) ((nameLength + 3) & ~3);
    size += put32 (data + size, 0); /* changed at serial 0 */
    size += put32 (data + size, (uint32_t) scale);
    return size;
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf (stderr, "usage: vyx-desktop-settings SCALE COMMAND [ARGUMENTS...]\n");
        return 126;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "vyx-desktop-settings: no X display\n");
        return 126;
    }

    const Window root = RootWindow (display, 0);
    const Window owner = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom (display, "_XSETTINGS_S0", False);
    const Atom settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);

    unsigned char data[64];
    const size_t size = encodeSettings (data, (int32_t) atoi (argv[1]));
    XChangeProperty (display, owner, settings, settings, 8, PropModeReplace, data, (int) size);
    XSetSelectionOwner (display, selection, owner, CurrentTime);

    if (XGetSelectionOwner (display, selection) != owner)
    {
        fprintf (stderr, "vyx-desktop-settings: another program owns the settings\n");
        return 126;
    }

    /* Clients that watch for a settings manager are told, as the protocol asks. */
    XEvent manager;
    memset (&manager, 0, sizeof manager);
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom (display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = (long) selection;
    manager.xclient.data.l[2] = (long) owner;
    XSendEvent (display, root, False, StructureNotifyMask, &manager);
    XSync (display, False);

    const pid_t child = fork();

    if (child == 0)
    {
        close (ConnectionNumber (display));
        execvp (argv[2], argv + 2);
        perror (argv[2]);
        _exit (127);
    }

    int status = 0;

    if (child < 0 || waitpid (child, &status, 0) != child)
        status = 127 << 8;

    XCloseDisplay (display);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
