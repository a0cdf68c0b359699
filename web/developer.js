// One develop worker and its requests. Each request gets an id; develop and
// export requests also get a generation, and a newer one stops the older:
// with a shared counter the running development's progress returns false,
// otherwise (a page served without cross-origin isolation) the busy worker
// is replaced by a fresh one.

export class Developer {
  constructor(url = new URL('./worker.js', import.meta.url)) {
    this.url = url;
    this.shared = typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated;
    this.generation = this.shared ? new Int32Array(new SharedArrayBuffer(4)) : null;
    this.gen = 0;
    this.nextId = 0;
    this.pending = new Map();
    this.frameMessage = null;
    this.start();
  }

  start() {
    this.worker = new Worker(this.url, { type: 'module' });
    this.worker.onmessage = ({ data }) => {
      const entry = this.pending.get(data.id);
      if (!entry) return;
      if (data.progress) {
        entry.onProgress?.(data.progress);
        return;
      }
      this.pending.delete(data.id);
      if (data.error !== undefined) {
        const error = new Error(data.error);
        error.kind = data.kind;
        entry.reject(error);
      } else {
        entry.resolve(data.result);
      }
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(event.message || 'the develop worker failed to start');
      for (const entry of this.pending.values()) entry.reject(error);
      this.pending.clear();
    };
    this.ready = this.call({ type: 'init', generation: this.generation });
    if (this.frameMessage) this.call(this.frameMessage);
  }

  call(message, transfer = [], onProgress = null) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress, gen: message.gen });
      this.worker.postMessage({ ...message, id }, transfer);
    });
  }

  // The frame every later development uses.
  setFrame(data, rows, columns, sensor) {
    this.frameMessage = { type: 'frame', data, rows, columns, sensor };
    return this.call(this.frameMessage);
  }

  // Stops the running development (if any) and returns the new generation.
  newGeneration() {
    ++this.gen;
    if (this.shared) {
      Atomics.store(this.generation, 0, this.gen);
    } else {
      const busy = [...this.pending.values()].some((entry) => entry.gen !== undefined);
      if (busy) {
        this.worker.terminate();
        for (const entry of this.pending.values()) entry.resolve({ cancelled: true });
        this.pending.clear();
        this.start();
      }
    }
    return this.gen;
  }

  develop(type, record, scalars, onProgress = null) {
    const gen = this.newGeneration();
    return this.call({ type, gen, record, scalars }, [], onProgress);
  }

  cancel() {
    this.newGeneration();
  }
}
