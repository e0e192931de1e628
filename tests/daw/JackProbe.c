/* The Qtractor tests' JACK client, run beside Qtractor in the same JACK server:

       vyx-jack-probe FOLDER LEVEL

   Once it reaches the server it writes FOLDER/server. Its client "vyx-source" plays the constant
   LEVEL on both channels into Qtractor's Master input, and its client "vyx-capture" listens to
   Qtractor's Master output; it connects them itself once Qtractor is active, and then writes
   FOLDER/connected. A test asks for a recording by writing the number of frames into
   FOLDER/capture-K.request (K = 1, 2, ...): that many frames of Qtractor's output, from the first
   whole period after the request is seen, go into FOLDER/capture-K.wav (32-bit float, stereo, at
   the server's rate), which appears complete (written aside, then renamed). FOLDER/quit ends it.

   Two clients, so that JACK orders them source, Qtractor, capture, and each period's output is
   the answer to that same period's input. libjack is opened at run time: it lives in the Debian
   13 root where Qtractor runs, and the build machine needs neither it nor its headers. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct JackClient JackClient;
typedef struct JackPort JackPort;
typedef int (*ProcessCallback) (uint32_t frames, void* argument);

enum
{
    portIsInput = 0x1,
    portIsOutput = 0x2,
    noStartServer = 0x01
};

static const char* const audioType = "32 bit float mono audio";

/* The few functions of libjack's API used here, with its own signatures. */
static struct
{
    JackClient* (*clientOpen) (const char*, int, int*, ...);
    int (*clientClose) (JackClient*);
    JackPort* (*portRegister) (JackClient*, const char*, const char*, unsigned long, unsigned long);
    void* (*portGetBuffer) (JackPort*, uint32_t);
    const char* (*portName) (const JackPort*);
    int (*setProcessCallback) (JackClient*, ProcessCallback, void*);
    int (*activate) (JackClient*);
    const char** (*getPorts) (JackClient*, const char*, const char*, unsigned long);
    int (*connect) (JackClient*, const char*, const char*);
    uint32_t (*getSampleRate) (JackClient*);
    void (*release) (void*);
} jack;

static int loadJack (void)
{
    void* library = dlopen ("libjack.so.0", RTLD_NOW);

    if (library == NULL)
    {
        fprintf (stderr, "vyx-jack-probe: %s\n", dlerror());
        return 0;
    }

    struct
    {
        void** function;
        const char* name;
    } const symbols[] = {
        { (void**) &jack.clientOpen, "jack_client_open" },
        { (void**) &jack.clientClose, "jack_client_close" },
        { (void**) &jack.portRegister, "jack_port_register" },
        { (void**) &jack.portGetBuffer, "jack_port_get_buffer" },
        { (void**) &jack.portName, "jack_port_name" },
        { (void**) &jack.setProcessCallback, "jack_set_process_callback" },
        { (void**) &jack.activate, "jack_activate" },
        { (void**) &jack.getPorts, "jack_get_ports" },
        { (void**) &jack.connect, "jack_connect" },
        { (void**) &jack.getSampleRate, "jack_get_sample_rate" },
        { (void**) &jack.release, "jack_free" },
    };

    for (size_t i = 0; i < sizeof (symbols) / sizeof (symbols[0]); ++i)
    {
        *symbols[i].function = dlsym (library, symbols[i].name);

        if (*symbols[i].function == NULL)
        {
            fprintf (stderr, "vyx-jack-probe: libjack has no %s\n", symbols[i].name);
            return 0;
        }
    }

    return 1;
}

//==============================================================================
static float level;
static JackPort* sourcePorts[2];
static JackPort* capturePorts[2];

/* A recording: the main thread sets it up while `state` is idle, the process thread fills it
   from the next period on and marks it done. */
enum
{
    idle,
    armed,
    recording,
    done
};

static _Atomic int state = idle;
static float* recorded; /* interleaved */
static uint32_t wanted, filled;

static int playSource (uint32_t frames, void* argument)
{
    (void) argument;

    for (int channel = 0; channel < 2; ++channel)
    {
        float* out = jack.portGetBuffer (sourcePorts[channel], frames);

        for (uint32_t i = 0; i < frames; ++i)
            out[i] = level;
    }

    return 0;
}

static int capture (uint32_t frames, void* argument)
{
    (void) argument;

    if (atomic_load (&state) == armed)
        atomic_store (&state, recording);

    if (atomic_load (&state) != recording)
        return 0;

    const float* in[2] = { jack.portGetBuffer (capturePorts[0], frames), jack.portGetBuffer (capturePorts[1], frames) };

    for (uint32_t i = 0; i < frames && filled < wanted; ++i, ++filled)
    {
        recorded[2 * filled] = in[0][i];
        recorded[2 * filled + 1] = in[1][i];
    }

    if (filled == wanted)
        atomic_store (&state, done);

    return 0;
}

//==============================================================================
static void waitAMoment (void)
{
    const struct timespec tenMilliseconds = { 0, 10 * 1000 * 1000 };
    nanosleep (&tenMilliseconds, NULL);
}

static int exists (const char* path)
{
    return access (path, F_OK) == 0;
}

static void putLittleEndian (unsigned char* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (unsigned char) (value >> (8 * i));
}

/* A WAV file of 32-bit float stereo frames, written aside and renamed into place. */
static int writeWav (const char* path, const float* frames, uint32_t count, uint32_t sampleRate)
{
    const uint32_t dataBytes = count * 2 * 4;
    unsigned char header[44];
    memcpy (header, "RIFF", 4);
    putLittleEndian (header + 4, 36 + dataBytes, 4);
    memcpy (header + 8, "WAVEfmt ", 8);
    putLittleEndian (header + 16, 16, 4);
    putLittleEndian (header + 20, 3, 2); /* IEEE float */
    putLittleEndian (header + 22, 2, 2);
    putLittleEndian (header + 24, sampleRate, 4);
    putLittleEndian (header + 28, sampleRate * 8, 4);
    putLittleEndian (header + 32, 8, 2);
    putLittleEndian (header + 34, 32, 2);
    memcpy (header + 36, "data", 4);
    putLittleEndian (header + 40, dataBytes, 4);

    char aside[4200];
    snprintf (aside, sizeof (aside), "%s.part", path);
    FILE* file = fopen (aside, "wb");

    if (file == NULL)
        return 0;

    const int written = fwrite (header, sizeof (header), 1, file) == 1 && fwrite (frames, 4, (size_t) count * 2, file) == (size_t) count * 2;
    return fclose (file) == 0 && written && rename (aside, path) == 0;
}

/* Connects PORTS to the two ports whose names match PATTERN with FLAGS; whether both are. */
static int connectAll (JackClient* client, const char* pattern, unsigned long flags, JackPort* const ports[2], int portsAreSources)
{
    const char** names = jack.getPorts (client, pattern, audioType, flags);

    if (names == NULL)
        return 0;

    int count = 0;

    for (int i = 0; names[i] != NULL && i < 2; ++i)
    {
        /* Refused while Qtractor has registered its ports but is not yet active: tried again. */
        const char* ours = jack.portName (ports[i]);
        const int result = portsAreSources ? jack.connect (client, ours, names[i]) : jack.connect (client, names[i], ours);

        if (result == 0 || result == EEXIST)
            ++count;
    }

    jack.release (names);
    return count == 2;
}

static JackClient* openClient (const char* name)
{
    /* The server may still be starting: it is waited for, for up to 30 s. */
    for (int attempt = 0; attempt < 3000; ++attempt)
    {
        int status = 0;
        JackClient* client = jack.clientOpen (name, noStartServer, &status);

        if (client != NULL)
            return client;

        waitAMoment();
    }

    fprintf (stderr, "vyx-jack-probe: no JACK server to connect %s to\n", name);
    return NULL;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: vyx-jack-probe FOLDER LEVEL\n");
        return 2;
    }

    const char* folder = argv[1];
    level = strtof (argv[2], NULL);

    if (! loadJack())
        return 1;

    JackClient* source = openClient ("vyx-source");
    JackClient* sink = source != NULL ? openClient ("vyx-capture") : NULL;

    if (sink == NULL)
        return 1;

    const char* const names[2] = { "1", "2" };

    for (int channel = 0; channel < 2; ++channel)
    {
        sourcePorts[channel] = jack.portRegister (source, names[channel], audioType, portIsOutput, 0);
        capturePorts[channel] = jack.portRegister (sink, names[channel], audioType, portIsInput, 0);

        if (sourcePorts[channel] == NULL || capturePorts[channel] == NULL)
        {
            fprintf (stderr, "vyx-jack-probe: cannot register its ports\n");
            return 1;
        }
    }

    jack.setProcessCallback (source, playSource, NULL);
    jack.setProcessCallback (sink, capture, NULL);

    if (jack.activate (source) != 0 || jack.activate (sink) != 0)
    {
        fprintf (stderr, "vyx-jack-probe: cannot activate its clients\n");
        return 1;
    }

    const uint32_t sampleRate = jack.getSampleRate (sink);
    char path[4096], quit[4096];

    /* The server is up: Qtractor may start. */
    snprintf (path, sizeof (path), "%s/server", folder);
    fclose (fopen (path, "w"));
    snprintf (quit, sizeof (quit), "%s/quit", folder);
    int connected = 0, request = 1;

    while (! exists (quit))
    {
        waitAMoment();

        if (! connected)
        {
            connected = connectAll (source, "^Qtractor:Master/in_[12]$", portIsInput, sourcePorts, 1) && connectAll (sink, "^Qtractor:Master/out_[12]$", portIsOutput, capturePorts, 0);

            if (connected)
            {
                snprintf (path, sizeof (path), "%s/connected", folder);
                fclose (fopen (path, "w"));
                printf ("vyx-jack-probe: connected at %u Hz\n", sampleRate);
                fflush (stdout);
            }

            continue;
        }

        const int current = atomic_load (&state);

        if (current == idle)
        {
            snprintf (path, sizeof (path), "%s/capture-%d.request", folder, request);
            FILE* file = fopen (path, "r");

            if (file == NULL)
                continue;

            unsigned long frames = 0;
            const int read = fscanf (file, "%lu", &frames);
            fclose (file);

            if (read != 1 || frames == 0)
                continue;

            free (recorded);
            recorded = calloc (frames * 2, sizeof (float));
            wanted = (uint32_t) frames;
            filled = 0;
            atomic_store (&state, armed);
        }
        else if (current == done)
        {
            snprintf (path, sizeof (path), "%s/capture-%d.wav", folder, request);

            if (! writeWav (path, recorded, wanted, sampleRate))
                fprintf (stderr, "vyx-jack-probe: cannot write %s\n", path);

            atomic_store (&state, idle);
            ++request;
        }
    }

    jack.clientClose (sink);
    jack.clientClose (source);
    free (recorded);
    return 0;
}
